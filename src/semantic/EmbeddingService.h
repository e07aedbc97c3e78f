#pragma once

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <variant>
#include <vector>

#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/SerialExecutor.h"
#include "search/QueryEmbedder.h"
#include "semantic/EmbeddingProvider.h"
#include "semantic/ImageEmbedding.h"
#include "semantic/RecentQueryVectors.h"

namespace quillark {

// The one place where texts and images become vectors in the application. It
// loads the text embedder lazily on a background thread, one load at a time,
// unloads it after more than 600 s without use (checked every 60 s), and hands
// images to the image embedder. Its state and every indexing inference live
// on its own serial executor; the public calls block their caller (never the
// GUI thread) and must not be made from that executor.
//
// Query vectors take a lane of their own: a second serial executor and, when
// the provider offers one, a query embedder on the same loaded weights, so a
// search never waits behind an indexing pass. The last few query vectors are
// kept while the model stays loaded.
class EmbeddingService final : public QueryEmbedder {
  public:
    using Loader = std::function<std::shared_ptr<EmbeddingProvider>()>;

    static constexpr std::chrono::seconds kIdleCheckInterval{60};
    static constexpr std::chrono::seconds kIdleLimit{600};

    EmbeddingService(Loader load, Clock& clock, Log& log);
    ~EmbeddingService() override;
    EmbeddingService(const EmbeddingService&) = delete;
    EmbeddingService& operator=(const EmbeddingService&) = delete;

    // The real text embedder over the model file; throws EmbedError.
    static std::shared_ptr<EmbeddingProvider> makeProvider(const std::filesystem::path& modelFile,
                                                           Log& log);

    // The vector of a search query, or nothing: never waits for a load (it
    // starts one when none runs) and swallows embedding errors.
    std::optional<EmbeddingVector> queryVector(const std::string& query);
    // The same, for the search: `done` gets the answer on the query lane.
    void queryVector(std::string query, Completion done) override;
    // The same, computing nothing when `wanted` says no once the lane gets to it.
    void queryVectorIfWanted(std::string query, Wanted wanted, Completion done) override;

    // One vector per text, loading the model first if needed; nothing when no
    // model could be loaded. Throws the embedder's EmbedError.
    std::optional<std::vector<EmbeddingVector>> embed(const std::vector<std::string>& texts);

    // The image's vector from the image embedder, or nothing when none is set.
    // The round trip runs on the calling thread, so query vectors are answered
    // meanwhile. Throws EmbedError.
    std::optional<EmbeddingVector> embedImage(const std::filesystem::path& image);

    // Loads the model if needed; whether one is loaded afterwards.
    bool ensureLoaded();

    void setImages(std::shared_ptr<ImageEmbedding> images);
    std::shared_ptr<ImageEmbedding> images();

  private:
    using Provider = std::shared_ptr<EmbeddingProvider>;
    using LoadResult = std::shared_future<Provider>;

    template <typename Fn>
    auto onExecutor(Fn fn) -> std::invoke_result_t<Fn>;

    std::optional<EmbeddingVector> queryVectorOnLane(const std::string& query);
    std::optional<EmbeddingVector> queryVectorOnExecutor(const std::string& query);
    // The running load, starting one if none runs (on the executor).
    LoadResult startLoading();
    void runLoad(std::promise<Provider> result);
    void install(Provider provider, Provider queryProvider);
    void touch();
    Provider currentQueryProvider();
    void idleLoop(std::stop_token stop);
    void unloadIfIdle();
    Clock::Duration now() const { return clock_.continuousNow(); }

    Loader load_;
    Clock& clock_;
    Logger log_;

    // Touched only on the executor.
    Provider provider_;
    std::optional<LoadResult> loading_;
    std::shared_ptr<ImageEmbedding> images_;

    // Shared by the executor and the query lane.
    std::mutex sharedMutex_;
    Clock::Duration lastUse_;
    Provider queryProvider_;  // present only while provider_ is
    bool loaded_ = false;     // whether provider_ is present
    RecentQueryVectors recentQueries_;

    std::jthread idleTimer_;
    std::jthread loadThread_;
    bool closing_ = false;

    // Last, so it goes first: the threads above are joined by the destructor
    // before the executor drains, and the executor drains before the state goes.
    std::unique_ptr<SerialExecutor> executor_;
    // Goes before the executor: its jobs may still ask the executor.
    std::unique_ptr<SerialExecutor> queryLane_;
};

}  // namespace quillark
