#include "settingsdialog.h"
#include "ui_settingsdialog.h"

#include "plugin/radarplugin.h"

#include <QSettings>

namespace {

const char settingsGroup[] = "RadarPlugin";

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

// Each setter runs only for a changed value and before its key is written, so
// that the root object has applied a value by the time it is stored.
void SettingsDialog::accept()
{
    QSettings settings;
    settings.beginGroup(QLatin1String(settingsGroup));

    const int level = levelFromIndex(m_ui->logLevel->currentIndex());
    if (m_plugin && level != m_plugin->loggingLevel())
        m_plugin->setLoggingLevel(level);
    settings.setValue(QStringLiteral("logLevel"), level);

    const bool sectors = m_ui->showSectors->isChecked();
    if (m_plugin && sectors != m_plugin->sectorsVisible())
        m_plugin->setSectorsVisible(sectors);
    settings.setValue(QStringLiteral("showSectors"), sectors ? 1 : 0);

    const bool captions = m_ui->showCaption->isChecked();
    if (m_plugin && captions != m_plugin->showCaptions())
        m_plugin->setShowCaptions(captions);
    settings.setValue(QStringLiteral("showObjectsCaption"), captions ? 1 : 0);

    const int zoom = m_ui->minZoom->value();
    if (m_plugin && zoom != m_plugin->minVisibleZoom())
        m_plugin->setMinVisibleZoom(zoom);
    settings.setValue(QStringLiteral("minZoom"), zoom);

    settings.endGroup();
    QDialog::accept();
}
