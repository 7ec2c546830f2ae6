/*
 * Each box goes through show, which shortens the text and then either passes the request to the
 * installed handler or runs a modal QMessageBox. The shorthands for errors and warnings only fill
 * in a request with a single OK button.
 */
#include "messagebox.h"

#include "OXTextLimits.h"

#include <QPushButton>

namespace {

MessageBox::Handler &installedHandler()
{
    // Built on first use, so it exists even when a handler is set during static initialization.
    static MessageBox::Handler handler;
    return handler;
}

} // namespace

QMessageBox::StandardButton MessageBox::show(const Request &asked)
{
    // A box grows with its text: bounded, it stays on the screen with its buttons.
    Request request = asked;
    request.text = Oxvel::OXTextLimits::shown(asked.text, TEXT_CHARACTERS, TEXT_LINES);
    if (installedHandler())
        return installedHandler()(request);
    QMessageBox box(request.icon, request.title, request.text, request.buttons);
    box.setTextFormat(Qt::PlainText);
    QPushButton *yes = request.yesButtonText.isEmpty()
                           ? nullptr
                           : box.addButton(request.yesButtonText, QMessageBox::YesRole);
    const int answer = box.exec();
    // For a button added with a role, exec returns an opaque value rather than a StandardButton,
    // so the clicked button is compared instead.
    if (yes && box.clickedButton() == yes)
        return QMessageBox::Yes;
    return static_cast<QMessageBox::StandardButton>(answer);
}

QMessageBox::StandardButton MessageBox::critical(const QString &title, const QString &text)
{
    return show({QMessageBox::Critical, title, text, QMessageBox::Ok, QString()});
}

QMessageBox::StandardButton MessageBox::warning(const QString &title, const QString &text)
{
    return show({QMessageBox::Warning, title, text, QMessageBox::Ok, QString()});
}

void MessageBox::setHandler(Handler handler)
{
    installedHandler() = std::move(handler);
}
