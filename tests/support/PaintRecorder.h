#pragma once

#include <QImage>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QTextItem>

#include <vector>

namespace quillark::test {

// A surface that keeps what was painted on it: each piece of text, each image
// or pixmap with the rectangle it went to. Shapes and fills are dropped. Lets
// a test ask what a delegate showed without comparing pixels of fonts.
class PaintRecorder final : public QPaintDevice {
  public:
    struct Text {
        QString text;
        QPointF at;
    };
    struct Picture {
        QRectF target;
        QImage image;  // the part of the source that was drawn
    };

    explicit PaintRecorder(QSize size) : size_(size) {}
    ~PaintRecorder() override = default;

    QPaintEngine* paintEngine() const override { return &engine_; }

    const std::vector<Text>& texts() const { return engine_.texts; }
    const std::vector<Picture>& pictures() const { return engine_.pictures; }
    QStringList textList() const {
        QStringList list;
        for (const Text& text : engine_.texts) {
            list << text.text;
        }
        return list;
    }

  protected:
    int metric(PaintDeviceMetric metric) const override {
        switch (metric) {
            case PdmWidth:
                return size_.width();
            case PdmHeight:
                return size_.height();
            case PdmWidthMM:
                return size_.width() * 254 / 960;
            case PdmHeightMM:
                return size_.height() * 254 / 960;
            case PdmNumColors:
                return 0;
            case PdmDepth:
                return 32;
            case PdmDpiX:
            case PdmDpiY:
            case PdmPhysicalDpiX:
            case PdmPhysicalDpiY:
                return 96;
            case PdmDevicePixelRatio:
                return 1;
            case PdmDevicePixelRatioScaled:
                return static_cast<int>(devicePixelRatioFScale());
        }
        return 0;
    }

  private:
    class Engine final : public QPaintEngine {
      public:
        Engine() : QPaintEngine(QPaintEngine::AllFeatures) {}
        bool begin(QPaintDevice*) override { return true; }
        bool end() override { return true; }
        void updateState(const QPaintEngineState&) override {}
        void drawPixmap(const QRectF& target, const QPixmap& pixmap,
                        const QRectF& source) override {
            pictures.push_back({target, pixmap.toImage().copy(source.toAlignedRect())});
        }
        void drawImage(const QRectF& target, const QImage& image, const QRectF& source,
                       Qt::ImageConversionFlags) override {
            pictures.push_back({target, image.copy(source.toAlignedRect())});
        }
        void drawTextItem(const QPointF& at, const QTextItem& item) override {
            texts.push_back({item.text(), at});
        }
        void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
        void drawPath(const QPainterPath&) override {}
        Type type() const override { return QPaintEngine::User; }

        // Qualified: QPaintEngine has names of its own for both.
        std::vector<PaintRecorder::Text> texts;
        std::vector<PaintRecorder::Picture> pictures;
    };

    QSize size_;
    mutable Engine engine_;
};

}  // namespace quillark::test
