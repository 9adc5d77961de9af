#include "gui/qt/clipboard_mime.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>

#include "base/utf8.h"
#include "gui/platform.h"

namespace gui::qt {
namespace {

constexpr const char* kPlainText = "text/plain";
constexpr const char* kHtml = "text/html";
constexpr const char* kPlainTextUtf8 = "text/plain;charset=utf-8";

bool is_plain_text(const std::string& mime) {
  return is_plain_text_mime(mime);
}

bool is_text_type(const std::string& mime) {
  return mime.starts_with("text/");
}

QByteArray bytes_of(const std::string& text) {
  return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

bool write_clipboard(const MimeEntries& entries) {
  auto* data = new QMimeData;  // the clipboard takes ownership
  for (const auto& [mime, bytes] : entries) {
    // Plain text and HTML go through Qt's own setters so that other programs get their usual targets.
    if (is_plain_text(mime)) {
      const QString text = QString::fromUtf8(bytes_of(bytes));
      data->setText(text);
      // Qt's X11 clipboard offers this target for every text but serves it only when the item
      // carries it under that very name.
      data->setData(kPlainTextUtf8, text.toUtf8());
    } else if (mime == kHtml)
      data->setHtml(QString::fromUtf8(bytes_of(bytes)));
    else
      data->setData(QString::fromStdString(mime), bytes_of(bytes));
  }
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setMimeData(data);
  // Qt keeps the data even when the X server refused it the selection; the clipboard hands back our
  // own item only while this program really owns it.
  return clipboard->mimeData() == data;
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

namespace gui::qt {

std::optional<std::string> read_clipboard_entry(const std::string& mime) {
  const QMimeData* data = QGuiApplication::clipboard()->mimeData();
  if (!data) return std::nullopt;
  QByteArray bytes;
  if (is_plain_text(mime)) {
    if (!data->hasText()) return std::nullopt;
    bytes = data->text().toUtf8();
  } else if (mime == kHtml) {
    if (!data->hasHtml()) return std::nullopt;
    bytes = data->html().toUtf8();
  } else {
    const QString format = QString::fromStdString(mime);
    if (!data->hasFormat(format)) return std::nullopt;
    bytes = data->data(format);
  }
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace gui::qt
