#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace quillark::test {

// Writes a PNG of `lines` drawn in dark sans-serif type on a light (or, with
// `transparent`, a fully transparent) background, one line under the other.
// Creates the Qt GUI application it needs on first use (offscreen platform).
void writeTextPng(const std::string& path, const std::vector<std::string>& lines, int width = 1000,
                  int height = 300, bool transparent = false);

// A picture like a screenshot of a page or dashboard: an optional coloured
// header (flat, or a gradient from `headerFrom` to `headerTo`) with its own
// lines, then body lines in the theme's colours, in small interface type. The
// picture can be scaled down and stored as JPEG, as copied screenshots often are.
struct Screenshot {
    enum class Theme { light, dark };
    enum class Header { none, flat, verticalGradient, horizontalGradient, diagonalGradient };
    using Rgb = std::array<int, 3>;

    Theme theme = Theme::light;
    Header header = Header::none;
    Rgb headerFrom{135, 206, 250};
    Rgb headerTo{0, 0, 128};
    bool darkHeaderText = false;
    int textPixels = 11;
    double scale = 1.0;
    int jpegQuality = 0;  // 0: PNG
    std::vector<std::string> headerLines;
    std::vector<std::string> bodyLines;
};
void writeScreenshot(const std::string& path, const Screenshot& picture);

// A part of an interface: a rectangle filled with `fill`, framed by a
// one-pixel `frame` when set, holding one line of type in `ink`, `textPixels`
// high, `inset` pixels from the rectangle's left and top, in a sans-serif
// face or, with `monospace`, in the fixed-width face of code and terminals.
struct Panel {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    Screenshot::Rgb fill{255, 255, 255};
    Screenshot::Rgb ink{0, 0, 0};
    std::optional<Screenshot::Rgb> frame;
    std::string text;
    int textPixels = 13;
    int inset = 4;
    bool monospace = false;
};
// Writes a PNG of `panels` on a page of colour `page`, in order.
void writePanelsPng(const std::string& path, int width, int height, Screenshot::Rgb page,
                    const std::vector<Panel>& panels);
// The same as a JPEG of `quality` (1-100).
void writePanelsJpeg(const std::string& path, int width, int height, Screenshot::Rgb page,
                     const std::vector<Panel>& panels, int quality);

}  // namespace quillark::test
