#pragma once

#include <QMainWindow>
#include <QPoint>
#include <QSettings>

#include "library/scfilemanager.h"

#include <memory>

class QMenu;
class QPushButton;
class SCTranslator;
class FramelessWindowAgent;

namespace Ui {
class SCMainWindow;
}

// The one main window: a frameless, fixed-size frame with its own title bar, a
// sidebar of three tabs and a stack of three pages. Split into files by concern:
// scmainwindow.cpp (frame), scmainwindow_menu.cpp (main menu and language),
// scmainwindow_files.cpp (Files page).
class SCMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit SCMainWindow(QWidget *parent = nullptr);
    ~SCMainWindow() override;

    void setTranslator(std::shared_ptr<SCTranslator> translator);

    // The text of the message-box style sheet, empty when it cannot be read.
    static QString messageBoxStyleSheet();
    // Moves another top-level window so that its centre lies on this window's centre.
    void centerOnWindow(QWidget *other) const;
    // After a recording stopped: the Files page on the recording's type, newest entry selected.
    void showLibraryAfterRecording();

public Q_SLOTS:
    void retranslateUi();
    void onSidebarTabClicked();
    void onRecordingTabClicked();
    void onVideoTabClicked();
    void onAudioTabClicked();
    void onImageTabClicked();
    void onOpenTypeFolderClicked();
    void onMenuClicked();
    void onLanguageChanged(const QString &language);

protected:
    void closeEvent(QCloseEvent *event) override;
    bool nativeEvent(const QByteArray &eventType, void *message, qintptr *result) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Frame (scmainwindow.cpp)
    void loadStyleSheet();
    void initDefaultSettings();
    void setupConnections();
    void openWelcomePageOnFirstRun();
    bool titleButtonEvent(QPushButton *button, QEvent *event);
    bool titleDragEvent(QEvent *event);

    // Main menu and language (scmainwindow_menu.cpp)
    QMenu *createMenu(QWidget *parent, const QString &title = QString());
    void addLanguageMenu(QMenu *menu);
    void addHelpMenu(QMenu *menu);
    void switchLanguage(const QString &language);
    void applyLanguage(const QString &language);

    // Files page (scmainwindow_files.cpp)
    void setupFilesPage();
    void showFilesOfType(const QString &type);
    void updateDeleteFilesButton();
    // The Files sidebar tab and page, as after a new recording or screenshot.
    void showFilesPage();

    std::unique_ptr<Ui::SCMainWindow> ui;
    bool recordingActive = false;
    std::shared_ptr<SCTranslator> translator;
    std::unique_ptr<QSettings> settings;
    // Saves the library once more when the window goes, before the form's widgets.
    std::unique_ptr<SCFileManager> fileManager;
    FramelessWindowAgent *windowAgent = nullptr;
    QPoint lastDragPosition;
    bool dragging = false;
};
