#include "settingsdialog.h"
#include "ui_settingsdialog.h"

#include "base/pluginsettings.h"

#include <QMetaProperty>

namespace {

// The root object's properties that the dialog edits.
const char loggingLevelProperty[] = "loggingLevel";
const char sectorsVisibleProperty[] = "sectorsVisible";
const char showCaptionsProperty[] = "showCaptions";
const char minVisibleZoomProperty[] = "minVisibleZoom";

// Combo box index i stands for logging level i + 1.
int levelFromIndex(int index)
{
    return index + 1;
}

int indexFromLevel(int level)
{
    return level - 1;
}

// Runs the property's setter only for a changed value. Through QMetaProperty, so that
// a name the object lacks cannot turn into a dynamic property.
template<typename T>
void writeIfChanged(QObject *object, const char *name, T value)
{
    const QMetaObject *meta = object->metaObject();
    const QMetaProperty property = meta->property(meta->indexOfProperty(name));
    if (property.isValid() && property.read(object).value<T>() != value)
        property.write(object, QVariant::fromValue(value));
}

} // namespace

SettingsDialog::SettingsDialog(QObject *plugin, QWidget *parent)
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
    m_ui->logLevel->setCurrentIndex(indexFromLevel(m_plugin->property(loggingLevelProperty).toInt()));
    m_ui->showSectors->setChecked(m_plugin->property(sectorsVisibleProperty).toBool());
    m_ui->showCaption->setChecked(m_plugin->property(showCaptionsProperty).toBool());
    m_ui->minZoom->setValue(m_plugin->property(minVisibleZoomProperty).toInt());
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
        writeIfChanged(m_plugin, loggingLevelProperty, settings.logLevel);
        writeIfChanged(m_plugin, sectorsVisibleProperty, settings.showSectors);
        writeIfChanged(m_plugin, showCaptionsProperty, settings.showObjectsCaption);
        writeIfChanged(m_plugin, minVisibleZoomProperty, settings.minZoom);
    }
    settings.write();
    QDialog::accept();
}
