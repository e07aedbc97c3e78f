#include "ui/library/QuickLookWindow.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStackedLayout>
#include <QVBoxLayout>

#include "ui/common/FittedImageView.h"
#include "ui/common/Formatters.h"
#include "ui/common/TextStyles.h"

namespace quillark::ui {

namespace {

constexpr int kImagePage = 0;
constexpr int kTextPage = 1;
constexpr int kInfoPage = 2;

}  // namespace

QuickLookWindow::QuickLookWindow(std::function<void()> closed, QWidget* parent)
    : QWidget(parent, Qt::Tool),
      closed_(std::move(closed)),
      pages_(new QStackedLayout(this)),
      imagePage_(new QWidget(this)),
      text_(new QPlainTextEdit(this)),
      info_(new QWidget(this)),
      icon_(new QLabel(info_)),
      name_(new QLabel(info_)),
      details_(new QLabel(info_)),
      open_(new QPushButton(tr("Open"), info_)) {
    setWindowTitle(tr("Quick Look"));
    setAccessibleName(tr("Quick Look"));
    // One file at a time, in the order asked: a result never overtakes a
    // later request's.
    reader_.setMaxThreadCount(1);
    resize(640, 480);
    auto* imageLayout = new QVBoxLayout(imagePage_);
    imageLayout->setContentsMargins(12, 12, 12, 12);
    pages_->addWidget(imagePage_);
    text_->setReadOnly(true);
    text_->setFont(TextStyles::font(TextStyle::body, FontDesign::monospaced));
    pages_->addWidget(text_);
    auto* infoLayout = new QVBoxLayout(info_);
    infoLayout->addStretch();
    for (QWidget* widget : {static_cast<QWidget*>(icon_), static_cast<QWidget*>(name_),
                            static_cast<QWidget*>(details_), static_cast<QWidget*>(open_)}) {
        infoLayout->addWidget(widget, 0, Qt::AlignHCenter);
    }
    infoLayout->addStretch();
    TextStyles::apply(name_, TextStyle::headline);
    TextStyles::setSecondary(details_);
    pages_->addWidget(info_);
    connect(open_, &QPushButton::clicked, this, [this] { QDesktopServices::openUrl(url_); });
}

QuickLookWindow::~QuickLookWindow() {
    ++*generation_;  // a read under way gives up rather than holding the close
    reader_.clear();
    reader_.waitForDone();
}

void QuickLookWindow::showFile(const QUrl& url, const QString& title) {
    url_ = url;
    const QString path = url.toLocalFile();
    const QString name = QFileInfo(path).fileName();
    // A stored image's file name is a random identifier, no name for the user.
    setWindowTitle(title.isEmpty() ? name : title);
    // The name at once; the content once a worker has read it.
    mode_ = QStringLiteral("loading");
    icon_->clear();
    name_->setText(name);
    details_->clear();
    open_->hide();
    pages_->setCurrentIndex(kInfoPage);
    const quint64 generation = ++*generation_;
    QSize bound(2048, 2048);
    if (const QScreen* screen = this->screen()) {
        bound = (QSizeF(screen->availableSize()) * screen->devicePixelRatio()).toSize();
    }
    reader_.start([this, latest = generation_, generation, path, bound] {
        const auto superseded = [&latest, generation] { return latest->load() != generation; };
        QuickLookContent content =
            QuickLookContent::inspect(path, bound, kMaxTextBytes, superseded);
        if (superseded()) {
            return;
        }
        QMetaObject::invokeMethod(
            this,
            [this, generation, content = std::move(content)] {
                if (generation == generation_->load()) {
                    present(content);
                }
            },
            Qt::QueuedConnection);
    });
    QWidget::show();
    raise();
}

void QuickLookWindow::present(const QuickLookContent& content) {
    using Mode = QuickLookContent::Mode;
    switch (content.mode) {
        case Mode::image:
            showImage(content.image);
            break;
        case Mode::text:
            showText(content.text);
            break;
        case Mode::file:
            showInfo(content);
            break;
        case Mode::missing:
            showMissing();
            break;
    }
}

void QuickLookWindow::showImage(const QImage& image) {
    delete image_;
    QImage shown = image;
    shown.setDevicePixelRatio(devicePixelRatioF());
    image_ = new FittedImageView(std::move(shown), QWIDGETSIZE_MAX, imagePage_);
    imagePage_->layout()->addWidget(image_);
    mode_ = QStringLiteral("image");
    pages_->setCurrentIndex(kImagePage);
}

void QuickLookWindow::showText(const QString& text) {
    text_->setPlainText(text);
    mode_ = QStringLiteral("text");
    pages_->setCurrentIndex(kTextPage);
}

void QuickLookWindow::showInfo(const QuickLookContent& content) {
    const QString path = url_.toLocalFile();
    QIcon icon = QIcon::fromTheme(content.iconName);
    if (icon.isNull()) {
        icon = QFileIconProvider().icon(content.directory ? QAbstractFileIconProvider::Folder
                                                          : QAbstractFileIconProvider::File);
    }
    icon_->setPixmap(icon.pixmap(64, 64));
    name_->setText(QFileInfo(path).fileName());
    if (content.regular) {
        details_->setText(Formatters::byteCount(content.size));
    } else if (content.directory) {
        details_->clear();
    } else {
        details_->setText(tr("This item can't be shown"));
    }
    open_->setVisible(content.regular || content.directory);
    mode_ = QStringLiteral("file");
    pages_->setCurrentIndex(kInfoPage);
}

void QuickLookWindow::showMissing() {
    mode_ = QStringLiteral("missing");
    icon_->clear();
    name_->setText(tr("File not found"));
    details_->setText(QFileInfo(url_.toLocalFile()).fileName());
    open_->hide();
    pages_->setCurrentIndex(kInfoPage);
}

QString QuickLookWindow::mode() const {
    return mode_;
}

QString QuickLookWindow::text() const {
    return text_->toPlainText();
}

QString QuickLookWindow::message() const {
    return name_->text();
}

void QuickLookWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Escape) {
        event->accept();
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QuickLookWindow::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (closed_) {
        closed_();
    }
}

}  // namespace quillark::ui
