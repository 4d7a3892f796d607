/*
 * Loads the plug-in file once, then checks what a program can see of its root object: embedded
 * metadata, numbered methods and properties, casts, the settings it reads and the life of the
 * single instance. initTestCase() sets the application names and the settings path before the
 * library is loaded. init() empties the store and cleanup() deletes the root object, so the tests
 * share the library but not the object. A test writes its settings first and calls instance()
 * afterwards, because the object reads them while it is built.
 */
#include <QJsonObject>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPluginLoader>
#include <QPointer>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include "radarversion.h"
#include "testsettings.h"

// The root object as a host sees it: through the plug-in file and its meta-object only.
class RootObjectTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other tests. If a check in here fails, Qt Test runs none of them.
    void initTestCase();
    void init();
    void cleanup();

    void metaData();
    void methods_data();
    void methods();
    void properties_data();
    void properties();
    void castsOnlyToItsOwnClasses();
    void moduleVersionIsReadOnly();
    void settings_data();
    void settings();
    void loggingLevelIsNotStored();
    void instanceLivesUntilDeleted();

private:
    // Gives the live root object, or builds a new one if the last was deleted. The result may be
    // null, so callers check it before use.
    QObject *instance();
    void storeSettings(const QVariantMap &values);

    // Lives as long as the test object and takes its directory along when it is destroyed, so no
    // settings stay behind after the run.
    QTemporaryDir m_settingsDir;
    // Nothing in this class unloads it, so the plug-in's static state, such as the logging level,
    // carries over from test to test.
    QPluginLoader m_loader {QStringLiteral(RADAR_PLUGIN_FILE)};
};

void RootObjectTest::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    // A default-constructed QSettings finds its store by these two names, so they are set before
    // the first one is made in init().
    QCoreApplication::setOrganizationName(QStringLiteral("RadarPluginTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_rootobject"));
    useTestSettings(m_settingsDir.path());
    QVERIFY2(m_loader.load(), qPrintable(m_loader.errorString()));
}

void RootObjectTest::init()
{
    // Without this, a row such as "empty store" would see the values that the row before it wrote.
    QSettings().clear();
}

void RootObjectTest::cleanup()
{
    // Each test starts with a new root object that reads the settings again.
    delete m_loader.instance();
}

QObject *RootObjectTest::instance()
{
    // QPluginLoader returns the same object until someone deletes it; the next call then builds
    // another. Tests use this to get an object that has read fresh settings.
    QObject *object = m_loader.instance();
    if (!object)
        qWarning("no instance: %s", qPrintable(m_loader.errorString()));
    // The warning above carries the loader's reason, which the caller's plain QVERIFY would not
    // show.
    return object;
}

// Writes the values under the plug-in's group, so "minZoom" ends up as "RadarPlugin/minZoom". Keys
// that are not given stay absent. An object that already exists does not notice the change.
void RootObjectTest::storeSettings(const QVariantMap &values)
{
    // The group needs no closing, as this object ends with the function and its destructor writes
    // out what is pending.
    QSettings settings;
    settings.beginGroup(QStringLiteral("RadarPlugin"));
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

void RootObjectTest::metaData()
{
    // The metadata is read from the library itself; no root object is built for it.
    const QJsonObject meta = m_loader.metaData();
    QVERIFY(meta.value(QStringLiteral("IID")).toString().endsWith(QStringLiteral(".RadarPlugin")));
    // The suffix has 12 characters, so an IID of just ".RadarPlugin" passes the check above but
    // fails here: something must stand before the dot.
    QVERIFY(meta.value(QStringLiteral("IID")).toString().size() > int(qstrlen(".RadarPlugin")));
    QCOMPARE(meta.value(QStringLiteral("className")).toString(), QStringLiteral("RadarPlugin"));
    // This key appears when the plug-in macro names a JSON file, so its absence shows that none is
    // embedded.
    QVERIFY(!meta.contains(QStringLiteral("MetaData")));
}

// Lists the class's own methods in meta-object order. The position in the table is the expected
// index, so a row must be added where moc puts the method: slots come before invokables.
void RootObjectTest::methods_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("signature");
    QTest::addColumn<QByteArray>("returnType");
    QTest::addColumn<QByteArrayList>("parameterNames");
    // Access and method type travel as int, so the two Qt enums need no metatype declaration of
    // their own.
    QTest::addColumn<int>("access");
    QTest::addColumn<int>("methodType");

    const int priv = QMetaMethod::Private;
    const int pub = QMetaMethod::Public;
    const int slot = QMetaMethod::Slot;
    const int invokable = QMetaMethod::Method;
    const QByteArray v = "void";
    struct Row
    {
        const char *signature;
        QByteArray returnType;
        // One entry for each parameter. An unnamed parameter is an empty string, so {""} means one
        // parameter without a name and {} means no parameters.
        QByteArrayList names;
        int access;
        int type;
    };
    // The 11 slots take indexes 0 to 10 and the 11 invokables 11 to 21; for example,
    // setView(QGraphicsView*) is expected at 11.
    const Row rows[] = {
        {"on_layerVisibleChanged(bool)", v, {""}, priv, slot},
        {"on_viewZoomChanged(int)", v, {""}, priv, slot},
        {"on_viewMoved(int)", v, {""}, priv, slot},
        {"on_rpcObjectDestroyed(QObject*)", v, {""}, priv, slot},
        {"on_sensorBoundChanged()", v, {}, priv, slot},
        {"on_sensorChanged(QString,QPointF,int,double,double,double)", v,
            {"serial", "pos", "angle", "radius", "sweep", "azimuth"}, priv, slot},
        {"on_sensorDisconnected(QString)", v, {"serial"}, priv, slot},
        {"on_objectChanged(QString,int,QPointF,double,double,double)", v,
            {"sensor", "id", "pos", "angle", "speed", "length"}, priv, slot},
        {"on_objectDestroyed(QString,int)", v, {"sensor", "id"}, priv, slot},
        {"on_pvr(QString,int,int,int,int)", v, {"sens_id", "obj_id", "zone", "lane", "line"}, priv, slot},
        {"on_networksUnloaded()", v, {}, priv, slot},
        {"setView(QGraphicsView*)", v, {""}, pub, invokable},
        {"addSensorsObject(QObject*)", v, {"radar_rpc"}, pub, invokable},
        {"setKolvarPlugin(QObject*)", v, {"kolvar_plugin"}, pub, invokable},
        {"showSettingsDialog(QWidget*)", v, {"parent"}, pub, invokable},
        {"setSensorsFilter(QString)", v, {"filter"}, pub, invokable},
        {"loadSensorTsData(QString)", "bool", {"ts_file_name"}, pub, invokable},
        {"clearSensorTsData(QString)", v, {"sensor_id"}, pub, invokable},
        {"clearSensorTsData()", v, {}, pub, invokable},
        {"pause()", v, {}, pub, invokable},
        {"resume()", v, {}, pub, invokable},
        {"allowEditSensors(bool)", v, {"allow"}, pub, invokable},
    };
    // Counts up with the rows, so moving a row changes the index it is checked against.
    int index = 0;
    for (const Row &row : rows) {
        QTest::newRow(row.signature) << index++ << QByteArray(row.signature) << row.returnType << row.names
                                     << row.access << row.type;
    }
}

void RootObjectTest::methods()
{
    QFETCH(int, index);
    QFETCH(QByteArray, signature);
    QFETCH(QByteArray, returnType);
    QFETCH(QByteArrayList, parameterNames);
    QFETCH(int, access);
    QFETCH(int, methodType);

    QObject *plugin = instance();
    QVERIFY(plugin);
    const QMetaObject *meta = plugin->metaObject();
    QCOMPARE(meta->className(), "RadarPlugin");
    // Inherited QObject methods lie below methodOffset() and are left out. The fixed 22 makes a
    // newly added method fail here even though no row names it yet.
    QCOMPARE(meta->methodCount() - meta->methodOffset(), 22);

    const QMetaMethod method = meta->method(meta->methodOffset() + index);
    QCOMPARE(method.methodSignature(), signature);
    QCOMPARE(QByteArray(method.typeName()), returnType);
    QCOMPARE(method.parameterNames(), parameterNames);
    QCOMPARE(int(method.access()), access);
    QCOMPARE(int(method.methodType()), methodType);
    // moc marks the shorter overload that a default argument creates as cloned. That is expected
    // of clearSensorTsData() alone, which stands right after its full form.
    QCOMPARE(bool(method.attributes() & QMetaMethod::Cloned), signature == "clearSensorTsData()");
    // Looking the method up by its signature text must lead to the same entry as the index, so
    // calls by name and by number agree.
    QCOMPARE(meta->indexOfMethod(signature.constData()), meta->methodOffset() + index);
}

void RootObjectTest::properties_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<bool>("writable");

    // Columns are index, name, type and writable. As with the methods, the index counts from the
    // class's own offset.
    QTest::newRow("loggingLevel") << 0 << QByteArray("loggingLevel") << QByteArray("int") << true;
    QTest::newRow("sectorsVisible") << 1 << QByteArray("sectorsVisible") << QByteArray("bool") << true;
    QTest::newRow("showCaptions") << 2 << QByteArray("showCaptions") << QByteArray("bool") << true;
    QTest::newRow("minVisibleZoom") << 3 << QByteArray("minVisibleZoom") << QByteArray("int") << true;
    QTest::newRow("moduleVersion") << 4 << QByteArray("moduleVersion") << QByteArray("QString") << false;
}

void RootObjectTest::properties()
{
    QFETCH(int, index);
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, type);
    QFETCH(bool, writable);

    QObject *plugin = instance();
    QVERIFY(plugin);
    const QMetaObject *meta = plugin->metaObject();
    // Guards against a property that has no row, just as the method count does.
    QCOMPARE(meta->propertyCount() - meta->propertyOffset(), 5);
    // The class adds no Q_CLASSINFO entries of its own.
    QCOMPARE(meta->classInfoCount() - meta->classInfoOffset(), 0);

    const QMetaProperty property = meta->property(meta->propertyOffset() + index);
    QCOMPARE(QByteArray(property.name()), name);
    QCOMPARE(QByteArray(property.typeName()), type);
    QVERIFY(property.isReadable());
    QCOMPARE(property.isWritable(), writable);
    QVERIFY(property.isDesignable());
    QVERIFY(property.isScriptable());
    QVERIFY(property.isStored());
    // A host gets no change signal and has to read a property again to learn its value.
    QVERIFY(!property.hasNotifySignal());
    // Holds for moduleVersion too: it has no setter, yet it is not declared constant.
    QVERIFY(!property.isConstant());
    QVERIFY(!property.isFinal());
}

void RootObjectTest::castsOnlyToItsOwnClasses()
{
    QObject *plugin = instance();
    QVERIFY(plugin);
    QVERIFY(plugin->qt_metacast("RadarPlugin"));
    QVERIFY(plugin->qt_metacast("QObject"));
    QVERIFY(!plugin->qt_metacast("JsonRpcObject"));
    // The IID names the plug-in's interface in the metadata, but the object does not answer to it
    // in a cast.
    QVERIFY(!plugin->qt_metacast(m_loader.metaData().value(QStringLiteral("IID")).toString().toLatin1()));
    QVERIFY(plugin->inherits("RadarPlugin"));
    // With no parent, nothing else deletes the object, so the delete in cleanup() is its one end.
    QVERIFY(!plugin->parent());
}

void RootObjectTest::moduleVersionIsReadOnly()
{
    QObject *plugin = instance();
    QVERIFY(plugin);
    QCOMPARE(plugin->property("moduleVersion").toString(), QStringLiteral(RADAR_VERSION));
    // setProperty() returns false for a declared property without a setter. The value is read
    // again below to show that the attempt changed nothing.
    QVERIFY(!plugin->setProperty("moduleVersion", QStringLiteral("9.9")));
    QCOMPARE(plugin->property("moduleVersion").toString(), QStringLiteral(RADAR_VERSION));
}

void RootObjectTest::settings_data()
{
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<int>("loggingLevel");
    QTest::addColumn<int>("minVisibleZoom");
    QTest::addColumn<bool>("sectorsVisible");
    QTest::addColumn<bool>("showCaptions");
    QTest::addColumn<QStringList>("warnings");

    // Builds the expected text for a value that is no integer; kept is the default that stays in
    // force. For "logLevel", "many" and 2 it ends in "('many'); 2 is used".
    const auto notANumber = [](const char *key, const char *value, int kept) {
        return QStringLiteral("RadarPlugin: Setting '%1' is not a whole number ('%2'); %3 is used")
            .arg(QLatin1String(key), QLatin1String(value))
            .arg(kept);
    };
    // Builds the expected text for a number outside the range; 16 is the default zoom that
    // replaces it.
    const auto zoomOutside = [](const char *value) {
        return QStringLiteral("RadarPlugin: Setting 'minZoom' is outside 0 to 30 (%1); 16 is used")
            .arg(QLatin1String(value));
    };

    // The defaults seen here are level 2, zoom 16 and both switches off. Later rows expect them
    // for each key they leave out.
    QTest::newRow("empty store") << QVariantMap() << 2 << 16 << false << false << QStringList();
    QTest::newRow("stored values") << QVariantMap {{"logLevel", 3}, {"minZoom", 12}, {"showSectors", 1},
                                          {"showObjectsCaption", 1}}
                                   << 3 << 12 << true << true << QStringList();
    // Both 5 and -1 switch their flag on. Level 7 is taken as it is, while the missing minZoom
    // leaves 16.
    QTest::newRow("any non-zero is true, level beyond 3 kept")
        << QVariantMap {{"logLevel", 7}, {"showSectors", 5}, {"showObjectsCaption", -1}} << 7 << 16 << true
        << true << QStringList();
    // 30 is the highest zoom accepted and 0, in the next row, the lowest.
    QTest::newRow("zoom range ends") << QVariantMap {{"minZoom", 30}} << 2 << 30 << false << false
                                     << QStringList();
    QTest::newRow("zoom 0") << QVariantMap {{"minZoom", 0}} << 2 << 0 << false << false << QStringList();
    // Even "yes" and "on" do not switch a flag on: the switches are read as whole numbers, and the
    // warning names 0 as the value used.
    QTest::newRow("text keeps the defaults")
        << QVariantMap {{"logLevel", "many"}, {"minZoom", "close"}, {"showSectors", "yes"},
               {"showObjectsCaption", "on"}}
        << 2 << 16 << false << false
        << QStringList {notANumber("logLevel", "many", 2), notANumber("minZoom", "close", 16),
               notANumber("showSectors", "yes", 0), notANumber("showObjectsCaption", "on", 0)};
    // This is a whole number, though too large for int, so the range warning is expected and not
    // the one for text.
    QTest::newRow("zoom beyond int") << QVariantMap {{"minZoom", "999999999999"}} << 2 << 16 << false << false
                                     << QStringList {zoomOutside("999999999999")};
    QTest::newRow("negative zoom") << QVariantMap {{"minZoom", -5}} << 2 << 16 << false << false
                                   << QStringList {zoomOutside("-5")};
    QTest::newRow("zoom 31") << QVariantMap {{"minZoom", 31}} << 2 << 16 << false << false
                             << QStringList {zoomOutside("31")};
}

void RootObjectTest::settings()
{
    QFETCH(QVariantMap, stored);
    QFETCH(int, loggingLevel);
    QFETCH(int, minVisibleZoom);
    QFETCH(bool, sectorsVisible);
    QFETCH(bool, showCaptions);
    QFETCH(QStringList, warnings);

    // The logging level is process-wide: an earlier root object may have changed it.
    QObject *previous = instance();
    QVERIFY(previous);
    // A row without logLevel expects 2, but the row before it may have left 7. The level survives
    // the delete below, so it is set back first.
    previous->setProperty("loggingLevel", 2);
    delete previous;

    // Has to come between the delete above and the next instance(), since the settings are read
    // during construction.
    storeSettings(stored);
    // Each must come, once.
    for (const QString &warning : qAsConst(warnings))
        QTest::ignoreMessage(QtWarningMsg, qPrintable(warning));
    // Any warnings come during this call, which is why they are announced to Qt Test before it.
    QObject *plugin = instance();
    QVERIFY(plugin);
    QCOMPARE(plugin->property("loggingLevel").toInt(), loggingLevel);
    QCOMPARE(plugin->property("minVisibleZoom").toInt(), minVisibleZoom);
    QCOMPARE(plugin->property("sectorsVisible").toBool(), sectorsVisible);
    QCOMPARE(plugin->property("showCaptions").toBool(), showCaptions);

    // Properties write the object, never the store.
    QVERIFY(plugin->setProperty("minVisibleZoom", 18));
    // The flag is inverted, and 18 is no row's stored zoom, so a write to the store would show in
    // the comparisons below.
    QVERIFY(plugin->setProperty("sectorsVisible", !sectorsVisible));
    QCOMPARE(plugin->property("minVisibleZoom").toInt(), 18);
    QCOMPARE(plugin->property("sectorsVisible").toBool(), !sectorsVisible);
    QSettings settings;
    // If the row stored no minZoom, both sides are invalid variants and still compare equal, so a
    // key that was newly written would fail too.
    QCOMPARE(settings.value(QStringLiteral("RadarPlugin/minZoom")), stored.value(QStringLiteral("minZoom")));
    QCOMPARE(settings.value(QStringLiteral("RadarPlugin/showSectors")),
        stored.value(QStringLiteral("showSectors")));
}

void RootObjectTest::loggingLevelIsNotStored()
{
    storeSettings({{"logLevel", 1}});
    QObject *plugin = instance();
    QVERIFY(plugin);
    QCOMPARE(plugin->property("loggingLevel").toInt(), 1);
    QVERIFY(plugin->setProperty("loggingLevel", -4)); // no range check
    QCOMPARE(plugin->property("loggingLevel").toInt(), -4);
    // The store still holds 1 while the live object reports -4.
    QCOMPARE(QSettings().value(QStringLiteral("RadarPlugin/logLevel")).toInt(), 1);

    // Without the delete, instance() would return the same object and its -4.
    delete plugin;
    plugin = instance();
    QVERIFY(plugin);
    QCOMPARE(plugin->property("loggingLevel").toInt(), 1);
}

// Calls the plug-in's exported entry function directly, next to the loader, to show that both hand
// out one shared object and that deleting it makes room for a new one.
void RootObjectTest::instanceLivesUntilDeleted()
{
    using InstanceFunction = QObject *(*)();
    QLibrary library(QStringLiteral(RADAR_PLUGIN_FILE));
    QVERIFY(library.load());
    // This is the C function that Qt's plug-in macro exports and that QPluginLoader itself calls.
    const auto entry = reinterpret_cast<InstanceFunction>(library.resolve("qt_plugin_instance"));
    QVERIFY(entry);
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    // Qt 6 exports its metadata function under another name than Qt 5.
    QVERIFY(library.resolve("qt_plugin_query_metadata_v2"));
#else
    QVERIFY(library.resolve("qt_plugin_query_metadata"));
#endif

    // QPointer turns null when the object is deleted, which is how the test sees the end of the
    // first instance.
    QPointer<QObject> first = entry();
    QVERIFY(first);
    QCOMPARE(entry(), first.data());
    QCOMPARE(instance(), first.data());

    // The first object was built from an empty store and keeps 16; the second is built after this
    // line and gets 14.
    storeSettings({{"minZoom", 14}});
    QCOMPARE(first->property("minVisibleZoom").toInt(), 16); // read once, at construction
    delete first.data();
    QVERIFY(first.isNull());

    QPointer<QObject> second = entry();
    QVERIFY(second);
    QCOMPARE(second->property("minVisibleZoom").toInt(), 14);
    QCOMPARE(entry(), second.data());
    // m_loader still holds the same library, so its code stays in memory for cleanup(), which
    // deletes the second object.
    library.unload();
}

QTEST_MAIN(RootObjectTest)
#include "tst_rootobject.moc"
