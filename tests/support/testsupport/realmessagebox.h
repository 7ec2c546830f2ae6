#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <utility>

namespace OxvelTest {

// Answers the next real message box (with the application's answering seam off): as soon as one
// is visible it is handed to `answer`, which reads it and clicks one of its buttons. For suites
// with a QApplication; header-only, so the shared helpers stay below QtWidgets.
class RealMessageBox
{
public:
    explicit RealMessageBox(std::function<void(QMessageBox *)> answer)
        : answer(std::move(answer))
    {
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            const QWidgetList windows = QApplication::topLevelWidgets();
            for (QWidget *window : windows) {
                auto *box = qobject_cast<QMessageBox *>(window);
                if (box == nullptr || !box->isVisible())
                    continue;
                poll.stop();
                answered = true;
                this->answer(box);
                return;
            }
        });
        poll.start();
    }

    bool seen() const { return answered; }

private:
    std::function<void(QMessageBox *)> answer;
    QTimer poll;
    bool answered = false;
};

} // namespace OxvelTest
