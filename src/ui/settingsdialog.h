// The plug-in's modal settings dialog: shows the root object's four persisted
// settings, applies the changed ones on OK and stores all four.
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

class RadarPlugin;

namespace Ui {
class SettingsDialog;
}

class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(RadarPlugin *plugin, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    void accept() override;

private:
    void readValues();

    std::unique_ptr<Ui::SettingsDialog> m_ui;
    QPointer<RadarPlugin> m_plugin;
};
