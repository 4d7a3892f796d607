#include "settingsdialog.h"
#include "ui_settingsdialog.h"

#include "base/pluginsettings.h"
#include "plugin/radarplugin.h"

namespace {

// Combo box index i stands for logging level i + 1.
int levelFromIndex(int index)
{
    return index + 1;
}

int indexFromLevel(int level)
{
    return level - 1;
}

} // namespace

SettingsDialog::SettingsDialog(RadarPlugin *plugin, QWidget *parent)
    : QDialog(parent), m_ui(std::make_unique<Ui::SettingsDialog>()), m_plugin(plugin)
{
    m_ui->setupUi(this);
    readValues();
}

SettingsDialog::~SettingsDialog() = default;

void SettingsDialog::readValues()
{
    if (!m_plugin)
        return;
    // A level outside the combo box's range leaves it without a current item.
    m_ui->logLevel->setCurrentIndex(indexFromLevel(m_plugin->loggingLevel()));
    m_ui->showSectors->setChecked(m_plugin->sectorsVisible());
    m_ui->showCaption->setChecked(m_plugin->showCaptions());
    m_ui->minZoom->setValue(m_plugin->minVisibleZoom());
}

// Each setter runs only for a changed value, before the values are stored.
void SettingsDialog::accept()
{
    PluginSettings settings;
    settings.logLevel = levelFromIndex(m_ui->logLevel->currentIndex());
    settings.showSectors = m_ui->showSectors->isChecked();
    settings.showObjectsCaption = m_ui->showCaption->isChecked();
    settings.minZoom = m_ui->minZoom->value();
    if (m_plugin) {
        if (settings.logLevel != m_plugin->loggingLevel())
            m_plugin->setLoggingLevel(settings.logLevel);
        if (settings.showSectors != m_plugin->sectorsVisible())
            m_plugin->setSectorsVisible(settings.showSectors);
        if (settings.showObjectsCaption != m_plugin->showCaptions())
            m_plugin->setShowCaptions(settings.showObjectsCaption);
        if (settings.minZoom != m_plugin->minVisibleZoom())
            m_plugin->setMinVisibleZoom(settings.minZoom);
    }
    settings.write();
    QDialog::accept();
}
