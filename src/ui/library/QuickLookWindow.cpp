#include "ui/library/QuickLookWindow.h"

#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QMimeDatabase>
#include <QPlainTextEdit>
#include <QPushButton>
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

void QuickLookWindow::showFile(const QUrl& url) {
    url_ = url;
    const QString path = url.toLocalFile();
    setWindowTitle(QFileInfo(path).fileName());
    if (!QFileInfo::exists(path)) {
        mode_ = QStringLiteral("missing");
        icon_->clear();
        name_->setText(tr("File not found"));
        details_->setText(QFileInfo(path).fileName());
        open_->hide();
        pages_->setCurrentIndex(kInfoPage);
    } else if (!showImage(path) && !showText(path)) {
        showOther(path);
    }
    show();
    raise();
}

bool QuickLookWindow::showImage(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    if (!reader.canRead()) {
        return false;
    }
    QImage image = reader.read();
    if (image.isNull()) {
        return false;
    }
    delete image_;
    image_ = new FittedImageView(std::move(image), QWIDGETSIZE_MAX, imagePage_);
    imagePage_->layout()->addWidget(image_);
    mode_ = QStringLiteral("image");
    pages_->setCurrentIndex(kImagePage);
    return true;
}

bool QuickLookWindow::showText(const QString& path) {
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path);
    if (!type.inherits(QStringLiteral("text/plain"))) {
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return false;
    }
    text_->setPlainText(QString::fromUtf8(file.read(kMaxTextBytes)));
    mode_ = QStringLiteral("text");
    pages_->setCurrentIndex(kTextPage);
    return true;
}

void QuickLookWindow::showOther(const QString& path) {
    const QFileInfo file(path);
    icon_->setPixmap(QFileIconProvider().icon(file).pixmap(64, 64));
    name_->setText(file.fileName());
    details_->setText(file.isDir() ? QString() : Formatters::byteCount(file.size()));
    open_->show();
    mode_ = QStringLiteral("file");
    pages_->setCurrentIndex(kInfoPage);
}

QString QuickLookWindow::mode() const {
    return mode_;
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
