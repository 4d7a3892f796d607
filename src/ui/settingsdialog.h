// The plug-in's modal settings dialog: shows the root object's four persisted
// settings, applies the changed ones on OK and stores all four. It reaches the
// root object as the host does, through its properties by name.
#pragma once

#include <QDialog>
#include <QPointer>

#include <memory>

namespace Ui {
class SettingsDialog;
}

class SettingsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit SettingsDialog(QObject *plugin, QWidget *parent = nullptr);
    ~SettingsDialog() override;

    void accept() override;

private:
    void readValues();

    std::unique_ptr<Ui::SettingsDialog> m_ui;
    QPointer<QObject> m_plugin;
};
