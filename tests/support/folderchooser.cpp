#include "folderchooser.h"

#include "testenv.h"

#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QTimer>

namespace testenv {

std::shared_ptr<bool> answerNextFolderChooser(const QString &folder)
{
    auto answered = std::make_shared<bool>(false);
    // Run from inside the chooser's own modal loop.
    QTimer::singleShot(300, [folder, answered] {
        const auto chooser = [] { return qobject_cast<QFileDialog *>(QApplication::activeModalWidget()); };
        waitUntil([&] { return chooser() != nullptr; }, 5000);
        QFileDialog *dialog = chooser();
        if (!dialog)
            return;
        if (folder.isEmpty()) {
            dialog->reject();
        } else {
            if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                name->setText(folder);
            static_cast<QDialog *>(dialog)->accept();
        }
        *answered = true;
    });
    return answered;
}

} // namespace testenv
