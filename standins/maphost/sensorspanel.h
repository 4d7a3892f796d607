// The sensors panel: every sensor the services report, with its sector's
// colour, its service, its state and the objects it shows; a click centres
// the map on the sensor, and the filter field sets the plug-in's sensor filter.
#pragma once

#include <QDockWidget>

class MapHost;
class QLineEdit;
class QTreeView;
class SensorTableModel;

class SensorsPanel : public QDockWidget
{
    Q_OBJECT

public:
    explicit SensorsPanel(MapHost *host, QWidget *parent = nullptr);

    SensorTableModel *model() const { return m_model; }
    QTreeView *list() const { return m_list; }
    QLineEdit *filterEdit() const { return m_filterEdit; }

    // Wide enough for a serial, a service address, a state and a count.
    QSize sizeHint() const override;

public slots:
    // Shows the panel and puts the cursor into the filter field.
    void focusFilter();
    // Hands the filter field's text to the plug-in: a known serial written in
    // another case stands for that serial.
    void applyFilter();

private:
    void showSensorOfRow(int row);

    MapHost *m_host;
    SensorTableModel *m_model;
    QLineEdit *m_filterEdit;
    QTreeView *m_list;
};
