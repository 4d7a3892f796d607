/*
 * Puts a filter field above a list of the sensors and links both to the host. Text from the field
 * passes through applyFilter(), which matches it against the model's rows and gives the resulting
 * serial to the model, for greying, and to the plug-in. A row that is clicked or activated leads
 * the other way, from its sensor's position to the map view. The model's filter doubles as the
 * record of what was last sent to the plug-in.
 */
#include "sensorspanel.h"

#include "maphost.h"
#include "maplayer.h"
#include "mapview.h"
#include "pluginhost.h"
#include "sensortablemodel.h"

#include <QCompleter>
#include <QHeaderView>
#include <QLineEdit>
#include <QTreeView>
#include <QVBoxLayout>

SensorsPanel::SensorsPanel(MapHost *host, QWidget *parent)
    : QDockWidget(tr("Sensors"), parent)
    , m_host(host)
    , m_model(new SensorTableModel(host->sensors(), this))
    , m_filterEdit(new QLineEdit)
    , m_list(new QTreeView)
{
    setObjectName(QStringLiteral("sensorsPanel"));
    // Takes the layer the host has now, possibly null; the connection brings in one that is added
    // later.
    m_model->setLayer(host->pluginLayer());
    connect(host, &MapHost::pluginLayerAdded, m_model, &SensorTableModel::setLayer);

    m_filterEdit->setPlaceholderText(tr("all sensors"));
    m_filterEdit->setClearButtonEnabled(true);
    m_filterEdit->setToolTip(tr("Show only the sensor with this serial"));
    auto *completer = new QCompleter(m_model, m_filterEdit);
    completer->setCompletionColumn(SensorTableModel::SensorColumn);
    completer->setCaseSensitivity(Qt::CaseInsensitive);
    m_filterEdit->setCompleter(completer);
    connect(m_filterEdit, &QLineEdit::editingFinished, this, &SensorsPanel::applyFilter);
    // editingFinished comes only with Return or a loss of focus, so emptying the field, as its
    // clear button does, is applied here at once.
    connect(m_filterEdit, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.isEmpty())
            applyFilter();
    });
    connect(completer, qOverload<const QString &>(&QCompleter::activated), this, &SensorsPanel::applyFilter);

    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    // The view then takes one row's height for all of them instead of measuring up to
    // SensorRegistry::maxSensors rows.
    m_list->setUniformRowHeights(true);
    m_list->setAllColumnsShowFocus(true);
    m_list->setToolTip(tr("Click a sensor to centre the map on it"));
    m_list->header()->setStretchLastSection(false);
    m_list->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // The serials take what the other columns leave, so that those always show; a long serial is
    // elided in the middle, its ends being what tells it apart.
    m_list->header()->setSectionResizeMode(SensorTableModel::SensorColumn, QHeaderView::Stretch);
    m_list->setTextElideMode(Qt::ElideMiddle);
    connect(m_list, &QTreeView::clicked, this,
        [this](const QModelIndex &index) { showSensorOfRow(index.row()); });
    connect(m_list, &QTreeView::activated, this,
        [this](const QModelIndex &index) { showSensorOfRow(index.row()); });

    auto *content = new QWidget(this);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_filterEdit);
    layout->addWidget(m_list);
    setWidget(content);

    const bool loaded = host->plugin()->isLoaded();
    m_filterEdit->setEnabled(loaded);
    connect(host->plugin(), &PluginHost::propertiesChanged, m_filterEdit,
        [this] { m_filterEdit->setEnabled(m_host->plugin()->isLoaded()); });
}

QSize SensorsPanel::sizeHint() const
{
    const QSize hint = QDockWidget::sizeHint();
    // At 7 pixels per average character the panel asks for at least 336 pixels; a wider hint of
    // the dock's own is kept.
    return {qMax(hint.width(), fontMetrics().averageCharWidth() * 48), hint.height()};
}

void SensorsPanel::focusFilter()
{
    show();
    // show() alone would leave the panel hidden behind others it is tabbed with.
    raise();
    m_filterEdit->setFocus();
    m_filterEdit->selectAll();
}

void SensorsPanel::applyFilter()
{
    QString serial = m_filterEdit->text().trimmed();
    QString sameButCase;
    bool known = false;
    // An exact match ends the search and wins over one in another case. With the rows "ab1" and
    // "AB1", the text "AB1" stays as it is, while "Ab1" becomes "ab1", the first match in row
    // order.
    for (int row = 0; row < m_model->rowCount() && !known; ++row) {
        const QString candidate = m_model->sensorAt(row).serial;
        known = candidate == serial;
        if (sameButCase.isEmpty() && candidate.compare(serial, Qt::CaseInsensitive) == 0)
            sameButCase = candidate;
    }
    // A serial that no row has goes on as typed, so a filter can be set before its sensor is
    // listed.
    if (!known && !sameButCase.isEmpty())
        serial = sameButCase;
    // Return and the later loss of focus each finish the editing; the plug-in is called only for
    // the first.
    if (serial == m_model->filter())
        return;
    m_model->setFilter(serial);
    m_host->plugin()->setSensorsFilter(serial);
}

void SensorsPanel::showSensorOfRow(int row)
{
    const SensorRegistry::Sensor sensor = m_model->sensorAt(row);
    // Without a reported position the map stays where it is, but the focus still moves to it.
    if (sensor.hasPosition())
        m_host->showPlace(sensor.position);
    // Back to the map, whose keys the operator reaches for next.
    m_host->view()->setFocus(Qt::OtherFocusReason);
}
