#include "gui/qt/clipboard_mime.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "base/utf8.h"

namespace gui::qt {
namespace {

constexpr const char* kPlainText = "text/plain";
constexpr const char* kHtml = "text/html";

bool is_text_type(const std::string& mime) {
  return mime.starts_with("text/");
}

QByteArray bytes_of(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

void write_clipboard(const MimeEntries& entries) {
  auto* data = new QMimeData;  // the clipboard takes ownership
  for (const auto& [mime, bytes] : entries) {
    // Plain text and HTML go through Qt's own setters so that other programs get their usual targets.
    if (mime == kPlainText)
      data->setText(QString::fromUtf8(bytes_of(bytes)));
    else if (mime == kHtml)
      data->setHtml(QString::fromUtf8(bytes_of(bytes)));
    else
      data->setData(QString::fromStdString(mime), bytes_of(bytes));
  }
  QGuiApplication::clipboard()->setMimeData(data);
}

MimeEntries read_clipboard() {
  MimeEntries entries;
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return entries;
  for (const QString& format : data->formats()) {
    const std::string mime = format.toStdString();
    // X11 lists legacy aliases of plain text; the framework knows it by one name.
    if (mime.starts_with("text/plain;") || mime == "UTF8_STRING" || mime == "STRING" || mime == "TEXT" ||
        mime == "COMPOUND_TEXT")
      continue;
    QByteArray bytes = mime == kPlainText ? data->text().toUtf8() : data->data(format);
    std::string value(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    if (is_text_type(mime)) value = utf8::repair(value);
    entries.emplace_back(mime, std::move(value));
  }
  if (data->hasText() &&
      std::none_of(entries.begin(), entries.end(), [](const auto& e) { return e.first == kPlainText; }))
    entries.emplace_back(kPlainText, utf8::repair(data->text().toStdString()));
  return entries;
}

}  // namespace gui::qt
