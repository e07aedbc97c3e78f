#pragma once

#include <QMetaType>
#include <QTimeZone>
#include <cstddef>
#include <functional>
#include <string>

#include "store/Clip.h"
#include "store/ClipFilter.h"

namespace quillark::ui {

// One way of narrowing the history: a section of the library's sidebar and,
// for its first six cases, a choice of the kind picker. Turns into the filter
// of a search; touches no database.
class LibraryScope {
  public:
    // In this order; the ordinals take part in hashing.
    enum class Case { all, pinned, text, links, images, files, today, yesterday, lastWeek, app };

    LibraryScope() = default;
    // The bundle identifier is kept only for `app`.
    LibraryScope(Case value, std::string bundleID = {});  // NOLINT: a case is a scope
    static LibraryScope app(std::string bundleID) { return {Case::app, std::move(bundleID)}; }

    Case value() const { return case_; }
    const std::string& bundleID() const { return bundleID_; }

    // The filter of this scope at `now`, days counted in `zone`: the date
    // sections start at the first moment of a calendar day there.
    ClipFilter filter(Date now, const QTimeZone& zone) const;

    bool operator==(const LibraryScope&) const = default;

  private:
    Case case_ = Case::all;
    std::string bundleID_;
};

std::size_t qHash(const LibraryScope& scope, std::size_t seed = 0) noexcept;

}  // namespace quillark::ui

template <>
struct std::hash<quillark::ui::LibraryScope> {
    std::size_t operator()(const quillark::ui::LibraryScope& scope) const noexcept {
        return quillark::ui::qHash(scope);
    }
};

Q_DECLARE_METATYPE(quillark::ui::LibraryScope)
