#pragma once

#include <QMainWindow>
#include <QSettings>

#include <memory>

class SCTranslator;

class SCMainWindow : public QMainWindow
{
    Q_OBJECT

public:
    explicit SCMainWindow(QWidget *parent = nullptr);
    ~SCMainWindow() override;

    void setTranslator(std::shared_ptr<SCTranslator> translator);

private:
    void initDefaultSettings();
    void openWelcomePageOnFirstRun();

    std::shared_ptr<SCTranslator> translator;
    std::unique_ptr<QSettings> settings;
};
