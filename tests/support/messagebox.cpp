#include "messagebox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace testenv {

MessageBoxAnswer::MessageBoxAnswer(int timeoutMs)
{
    auto *timer = new QTimer(qApp);
    auto deadline = std::make_shared<QDeadlineTimer>(timeoutMs);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [seen = seenBox, timer, deadline, clock] {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(widget);
            if (!box || !box->isVisible())
                continue;
            seen->afterMs = clock->elapsed();
            seen->width = box->width();
            seen->text = box->text();
            if (!box->informativeText().isEmpty())
                seen->text += "\n" + box->informativeText();
            seen->text.remove(QChar(0x200B)); // the break chances offered to long paths
            QAbstractButton *button = box->defaultButton() ? box->defaultButton() : box->buttons().value(0);
            if (button)
                button->click();
            timer->deleteLater();
            return;
        }
        if (deadline->hasExpired())
            timer->deleteLater();
    });
    timer->start(20);
}

} // namespace testenv
