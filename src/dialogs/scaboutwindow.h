#pragma once

#include <QMainWindow>

namespace Ui {
class SCAboutWindow;
}

// The product name, the version, what it is, the maker's home page and the rights line.
class SCAboutWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit SCAboutWindow(QWidget *parent = nullptr);
    ~SCAboutWindow() override;

private Q_SLOTS:
    void on_closeBtn_clicked();
    void on_homeURLLabel_linkActivated(const QString &link);

private:
    Ui::SCAboutWindow *ui;
};
