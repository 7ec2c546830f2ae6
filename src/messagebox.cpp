#include "messagebox.h"

namespace {

MessageBox::Handler &installedHandler()
{
    static MessageBox::Handler handler;
    return handler;
}

} // namespace

QMessageBox::StandardButton MessageBox::show(const Request &request)
{
    if (installedHandler())
        return installedHandler()(request);
    QMessageBox box(request.icon, request.title, request.text, request.buttons);
    box.setTextFormat(Qt::PlainText);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QMessageBox::StandardButton MessageBox::critical(const QString &title, const QString &text)
{
    return show({QMessageBox::Critical, title, text, QMessageBox::Ok});
}

QMessageBox::StandardButton MessageBox::warning(const QString &title, const QString &text)
{
    return show({QMessageBox::Warning, title, text, QMessageBox::Ok});
}

void MessageBox::setHandler(Handler handler)
{
    installedHandler() = std::move(handler);
}
