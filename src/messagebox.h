#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// The one way the view models show a modal message box. The application's boxes are
// QMessageBox without a parent, with their text as plain text (service texts carry no markup
// that could be interpreted or fetch a remote image); a test installs a handler that answers
// in their place.
class MessageBox
{
public:
    struct Request
    {
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons = QMessageBox::Ok;
        // A button of its own with the role QMessageBox::YesRole (empty: none); pressing it
        // answers QMessageBox::Yes.
        QString yesButtonText;
    };
    using Handler = std::function<QMessageBox::StandardButton(const Request &)>;

    // The most of a text a box shows; the rest gives way to an ellipsis.
    static constexpr int TEXT_CHARACTERS = 1000;
    static constexpr int TEXT_LINES = 20;

    // Shows the box (its text bounded, also for a handler) and returns the button that closed it.
    static QMessageBox::StandardButton show(const Request &request);
    static QMessageBox::StandardButton critical(const QString &title, const QString &text);
    static QMessageBox::StandardButton warning(const QString &title, const QString &text);

    // Answers every box from now on instead of showing it; an empty handler shows them again.
    static void setHandler(Handler handler);
};
