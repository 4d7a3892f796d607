/*
 * Exercises the settings dialog against a live plugin object: what it displays, what OK applies
 * and stores, and what other ways of leaving it keep untouched. QtTest gives each test and data
 * row a new plugin and cleared settings. The tests then open the dialog through a helper that
 * blocks in the plugin's modal call, while a timer callback works on the widgets from inside that
 * loop. Outcomes are compared as text maps, one from the plugin's getters and one from the stored
 * group, which share their key names.
 */
#include "base/log.h"
#include "plugin/radarplugin.h"
#include "testsettings.h"
#include "ui/settingsdialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QTranslator>
#include <QVBoxLayout>
#include <QtTest>

#include <functional>
#include <memory>

using Values = QMap<QString, QString>;

// The dialog as the host opens it, through the root object's showSettingsDialog.
class SettingsDialogTest : public QObject
{
    Q_OBJECT

private slots:
    // QtTest finds these slots by name: initTestCase() runs once, init() and cleanup() run around
    // every test and every data row, and a slot ending in _data supplies the rows of the test it
    // is named after.
    void initTestCase();
    void init();
    void cleanup();

    void widgetsAndTexts();
    void okWithoutChangeKeepsValuesAndWritesAllKeys();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void okAppliesAndStores_data();
    void okAppliesAndStores();
    void zoomIsClamped_data();
    void zoomIsClamped();
    void levelOutsideRangeLeavesNoItem_data();
    void levelOutsideRangeLeavesNoItem();
    void parentDeletedDuringModalLoop();
    void germanCatalogue();

private:
    // Runs showSettingsDialog; act gets the dialog once it is modal. A dialog
    // that act leaves open is rejected.
    void runDialog(const std::function<void(SettingsDialog *)> &act, QWidget *parent = nullptr);
    static void click(SettingsDialog *dialog, QDialogButtonBox::StandardButton button);
    Values pluginValues() const;
    static Values storedValues();

    // Held as a member so that the directory exists through all tests; it is removed when the test
    // object is destroyed.
    QTemporaryDir m_settingsDir;
    std::unique_ptr<RadarPlugin> m_plugin;
};

void SettingsDialogTest::initTestCase()
{
    QVERIFY(m_settingsDir.isValid());
    // A QSettings made without arguments, as in init() and storedValues(), takes its location from
    // these two names, so they must be set before the first one is constructed.
    QCoreApplication::setOrganizationName(QStringLiteral("RadarPluginTests"));
    QCoreApplication::setApplicationName(QStringLiteral("tst_settingsdialog"));
    useTestSettings(m_settingsDir.path());
}

void SettingsDialogTest::init()
{
    // Cleared before the plugin is constructed, so that no key stored by the previous test can
    // reach the new instance.
    QSettings().clear();
    // The level is set through a static function and does not go away with a plugin instance, so
    // each test starts from 2 whatever ran before it.
    RadarLog::setLevel(2);
    m_plugin = std::make_unique<RadarPlugin>();
}

void SettingsDialogTest::cleanup()
{
    m_plugin.reset();
    RadarLog::setLevel(2);
}

// The plugin call blocks until the dialog is finished, so the work on the dialog has to come from
// a timer that fires inside the nested event loop. It polls every 10 ms until a SettingsDialog is
// the active modal widget and then calls act once.
void SettingsDialogTest::runDialog(const std::function<void(SettingsDialog *)> &act, QWidget *parent)
{
    // Becomes null by itself when the dialog is destroyed, which both the timer callback and the
    // final check rely on.
    QPointer<SettingsDialog> seen;
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        auto *dialog = qobject_cast<SettingsDialog *>(QApplication::activeModalWidget());
        // The timer keeps running after the dialog was found. If act processes events, a further
        // timeout must not call act a second time, hence the test for seen and its assignment
        // before the call.
        if (!dialog || seen)
            return;
        seen = dialog;
        act(dialog);
        // A QVERIFY that fails in act returns from that lambda only and would leave the dialog
        // open. Rejecting it ends the modal loop, so the test fails instead of hanging. The
        // pointer is tested first because act may have destroyed the dialog.
        if (seen && seen->isVisible())
            seen->reject();
    });
    poll.start();
    m_plugin->showSettingsDialog(parent);
    QVERIFY2(seen.isNull(), "the dialog outlives showSettingsDialog");
}

// A failed check here returns from this helper only. The button is then not pressed, and
// runDialog() rejects the dialog that is still open.
void SettingsDialogTest::click(SettingsDialog *dialog, QDialogButtonBox::StandardButton button)
{
    auto *box = dialog->findChild<QDialogButtonBox *>(QStringLiteral("buttonBox"));
    QVERIFY(box && box->button(button));
    box->button(button)->click();
}

Values SettingsDialogTest::pluginValues() const
{
    // The keys are spelled as in the stored group and flags become "1" or "0", so this map can be
    // compared directly with storedValues().
    return {{"logLevel", QString::number(m_plugin->loggingLevel())},
        {"showSectors", QString::number(m_plugin->sectorsVisible())},
        {"showObjectsCaption", QString::number(m_plugin->showCaptions())},
        {"minZoom", QString::number(m_plugin->minVisibleZoom())}};
}

// The keys of the group as text: an integer 1 reads "1", a boolean would read "true".
Values SettingsDialogTest::storedValues()
{
    QSettings settings;
    // Inside the group childKeys() returns names without the prefix, so "RadarPlugin/minZoom" is
    // listed as "minZoom".
    settings.beginGroup(QStringLiteral("RadarPlugin"));
    Values values;
    const QStringList keys = settings.childKeys();
    for (const QString &key : keys)
        values.insert(key, settings.value(key).toString());
    return values;
}

void SettingsDialogTest::widgetsAndTexts()
{
    {
        // Shown, the layout may grow the dialog to its minimum size for the fonts at hand.
        SettingsDialog unshown(m_plugin.get());
        QCOMPARE(unshown.size(), QSize(329, 165));
        QVERIFY(unshown.isWindow());
        QCOMPARE(unshown.parentWidget(), nullptr);
    }
    QWidget parent;
    // Set on the last line of the callback. It stays false when the dialog never became modal or
    // when a check returned early.
    bool checked = false;
    runDialog(
        [&](SettingsDialog *dialog) {
            QCOMPARE(dialog->objectName(), QStringLiteral("SettingsDialog"));
            QCOMPARE(dialog->parentWidget(), &parent);
            QCOMPARE(dialog->windowTitle(), QStringLiteral("Settings for 'radars' plugin"));

            auto *top = qobject_cast<QVBoxLayout *>(dialog->layout());
            QVERIFY(top);
            QCOMPARE(top->objectName(), QStringLiteral("verticalLayout"));
            // The count is checked before the items are used, because itemAt() returns null past
            // the end and its results are dereferenced below.
            QCOMPARE(top->count(), 6);

            auto *sectors = qobject_cast<QCheckBox *>(top->itemAt(0)->widget());
            auto *captions = qobject_cast<QCheckBox *>(top->itemAt(1)->widget());
            QVERIFY(sectors && captions);
            QCOMPARE(sectors->objectName(), QStringLiteral("showSectors"));
            QCOMPARE(sectors->text(), QStringLiteral("show sectors of view"));
            QCOMPARE(captions->objectName(), QStringLiteral("showCaption"));
            QCOMPARE(captions->text(), QStringLiteral("show objects caption"));

            // A check failing in here leaves only the lambda, with *field unchanged. That is null
            // for the first row and the spin box for the second, and in both cases the cast that
            // follows yields null and stops the checks.
            const auto checkRow = [](QLayoutItem *row, const QString &name, const QString &labelName,
                                      const QString &labelText, QWidget **field) {
                auto *layout = qobject_cast<QHBoxLayout *>(row->layout());
                QVERIFY(layout);
                QCOMPARE(layout->objectName(), name);
                QCOMPARE(layout->count(), 3);
                auto *label = qobject_cast<QLabel *>(layout->itemAt(0)->widget());
                QVERIFY(label);
                QCOMPARE(label->objectName(), labelName);
                QCOMPARE(label->text(), labelText);
                *field = layout->itemAt(1)->widget();
                QSpacerItem *spacer = layout->itemAt(2)->spacerItem();
                QVERIFY(spacer);
                // The horizontal spacer absorbs the spare width of the row, so the field is not
                // pushed away from its label.
                QCOMPARE(spacer->sizeHint(), QSize(40, 20));
                QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
                QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
            };
            QWidget *field = nullptr;
            checkRow(top->itemAt(2), QStringLiteral("horizontalLayout"), QStringLiteral("label"),
                QStringLiteral("Zoom for visibility:"), &field);
            auto *zoom = qobject_cast<QSpinBox *>(field);
            QVERIFY(zoom);
            QCOMPARE(zoom->objectName(), QStringLiteral("minZoom"));
            QCOMPARE(zoom->minimum(), 10);
            QCOMPARE(zoom->maximum(), 19);
            QCOMPARE(zoom->singleStep(), 1);

            checkRow(top->itemAt(3), QStringLiteral("horizontalLayout_2"), QStringLiteral("label_2"),
                QStringLiteral("Logging level:"), &field);
            auto *level = qobject_cast<QComboBox *>(field);
            QVERIFY(level);
            QCOMPARE(level->objectName(), QStringLiteral("logLevel"));
            QCOMPARE(level->count(), 3);
            QCOMPARE(level->itemText(0), QStringLiteral("Errors"));
            QCOMPARE(level->itemText(1), QStringLiteral("Warnings"));
            QCOMPARE(level->itemText(2), QStringLiteral("Informations"));

            QSpacerItem *spacer = top->itemAt(4)->spacerItem();
            QVERIFY(spacer);
            // The vertical spacer takes up extra height and thereby keeps the buttons at the lower
            // edge.
            QCOMPARE(spacer->sizeHint(), QSize(20, 40));
            QCOMPARE(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
            QCOMPARE(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);

            auto *box = qobject_cast<QDialogButtonBox *>(top->itemAt(5)->widget());
            QVERIFY(box);
            QCOMPARE(box->objectName(), QStringLiteral("buttonBox"));
            QCOMPARE(box->orientation(), Qt::Horizontal);
            QCOMPARE(box->standardButtons(), QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
            checked = true;
        },
        &parent);
    QVERIFY(checked);
}

void SettingsDialogTest::okWithoutChangeKeepsValuesAndWritesAllKeys()
{
    // The captions flag is left at its initial value, which the stored map below expects as "0".
    m_plugin->setLoggingLevel(3);
    m_plugin->setSectorsVisible(true);
    m_plugin->setMinVisibleZoom(17);
    const Values before = pluginValues();
    Values shown;

    runDialog([&](SettingsDialog *dialog) {
        // Items count from 0 and levels from 1: level 3 is displayed as index 2, and adding 1
        // makes it comparable with the plugin's value.
        shown = {
            {"logLevel", QString::number(dialog->findChild<QComboBox *>("logLevel")->currentIndex() + 1)},
            {"showSectors", QString::number(dialog->findChild<QCheckBox *>("showSectors")->isChecked())},
            {"showObjectsCaption",
                QString::number(dialog->findChild<QCheckBox *>("showCaption")->isChecked())},
            {"minZoom", QString::number(dialog->findChild<QSpinBox *>("minZoom")->value())}};
        click(dialog, QDialogButtonBox::Ok);
    });

    // Three stages are checked in turn: the dialog loaded the plugin's values, OK handed them back
    // unaltered, and all four keys were written although no field was edited.
    QCOMPARE(shown, before);
    QCOMPARE(pluginValues(), before);
    QCOMPARE(storedValues(),
        Values({{"logLevel", "3"}, {"showSectors", "1"}, {"showObjectsCaption", "0"}, {"minZoom", "17"}}));
}

void SettingsDialogTest::cancelChangesNothing_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("Cancel button") << 0;
    QTest::newRow("Escape key") << 1;
    QTest::newRow("window closed") << 2;
}

void SettingsDialogTest::cancelChangesNothing()
{
    QFETCH(int, way);
    const Values before = pluginValues();

    runDialog([&](SettingsDialog *dialog) {
        // Every field is edited first, so that a path which applied even one of them on leaving
        // would be noticed.
        dialog->findChild<QComboBox *>("logLevel")->setCurrentIndex(2);
        dialog->findChild<QCheckBox *>("showSectors")->setChecked(true);
        dialog->findChild<QCheckBox *>("showCaption")->setChecked(true);
        dialog->findChild<QSpinBox *>("minZoom")->setValue(12);
        // Escape and closing the window both end in QDialog's reject(), the same outcome as the
        // Cancel button.
        if (way == 0)
            click(dialog, QDialogButtonBox::Cancel);
        else if (way == 1)
            QTest::keyClick(dialog, Qt::Key_Escape);
        else
            dialog->close();
    });

    QCOMPARE(pluginValues(), before);
    // The group has to stay empty: leaving without OK must not write even the old values.
    QVERIFY(storedValues().isEmpty());
}

void SettingsDialogTest::okAppliesAndStores_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("stored");

    // The value is what the widget receives and the last column is the stored text, so item index
    // 0 is expected as level "1". For the captions row the widget name and the settings key
    // differ.
    QTest::newRow("Errors") << "logLevel" << QVariant(0) << "logLevel"
                            << "1";
    QTest::newRow("Warnings") << "logLevel" << QVariant(1) << "logLevel"
                              << "2";
    QTest::newRow("sectors checked") << "showSectors" << QVariant(true) << "showSectors"
                                     << "1";
    QTest::newRow("captions checked") << "showCaption" << QVariant(true) << "showObjectsCaption"
                                      << "1";
    QTest::newRow("zoom") << "minZoom" << QVariant(12) << "minZoom"
                          << "12";
}

void SettingsDialogTest::okAppliesAndStores()
{
    QFETCH(QString, widget);
    QFETCH(QVariant, value);
    QFETCH(QString, key);
    QFETCH(QString, stored);
    // Starting from level 3 makes the rows for levels 1 and 2 real changes; with the 2 from init()
    // the "Warnings" row would pass without any effect.
    m_plugin->setLoggingLevel(3);
    // Only one entry of the snapshot is replaced, so the comparisons also prove that the other
    // three settings kept their values.
    Values expected = pluginValues();
    expected[key] = stored;

    runDialog([&](SettingsDialog *dialog) {
        QWidget *field = dialog->findChild<QWidget *>(widget);
        QVERIFY(field);
        // The actual widget type decides which setter is used and how the variant is read: int for
        // the combo box and spin box, bool for a check box.
        if (auto *combo = qobject_cast<QComboBox *>(field))
            combo->setCurrentIndex(value.toInt());
        else if (auto *box = qobject_cast<QCheckBox *>(field))
            box->setChecked(value.toBool());
        else if (auto *spin = qobject_cast<QSpinBox *>(field))
            spin->setValue(value.toInt());
        click(dialog, QDialogButtonBox::Ok);
    });

    QCOMPARE(pluginValues(), expected);
    QCOMPARE(storedValues(), expected);
}

void SettingsDialogTest::zoomIsClamped_data()
{
    QTest::addColumn<int>("zoom");
    QTest::addColumn<int>("shown");

    QTest::newRow("below") << 5 << 10;
    QTest::newRow("lowest") << 10 << 10;
    QTest::newRow("highest") << 19 << 19;
    QTest::newRow("above") << 25 << 19;
}

// The plugin is given a zoom that may lie outside the spin box range of 10 to 19. A zoom of 5 is
// displayed as 10, and pressing OK then carries the 10 back into the plugin and the settings.
void SettingsDialogTest::zoomIsClamped()
{
    QFETCH(int, zoom);
    QFETCH(int, shown);
    m_plugin->setMinVisibleZoom(zoom);
    // Lies outside every expected value, so the test fails if the callback never runs.
    int displayed = -1;

    runDialog([&](SettingsDialog *dialog) {
        displayed = dialog->findChild<QSpinBox *>("minZoom")->value();
        click(dialog, QDialogButtonBox::Ok);
    });

    QCOMPARE(displayed, shown);
    QCOMPARE(m_plugin->minVisibleZoom(), shown);
    QCOMPARE(storedValues().value("minZoom"), QString::number(shown));
}

void SettingsDialogTest::levelOutsideRangeLeavesNoItem_data()
{
    QTest::addColumn<int>("level");

    QTest::newRow("0") << 0;
    QTest::newRow("-1") << -1;
    QTest::newRow("4") << 4;
    QTest::newRow("7") << 7;
}

void SettingsDialogTest::levelOutsideRangeLeavesNoItem()
{
    QFETCH(int, level);
    m_plugin->setLoggingLevel(level);
    // Must not start at -1, the expected result, or a callback that never ran would go unnoticed.
    int index = 0;

    runDialog([&](SettingsDialog *dialog) {
        index = dialog->findChild<QComboBox *>("logLevel")->currentIndex();
        click(dialog, QDialogButtonBox::Ok);
    });

    QCOMPARE(index, -1);
    // With nothing selected the index is -1, and the usual offset of 1 turns it into level 0. OK
    // therefore replaces a level such as 7 by 0 instead of keeping it.
    QCOMPARE(m_plugin->loggingLevel(), 0);
    QCOMPARE(storedValues().value("logLevel"), QStringLiteral("0"));
}

void SettingsDialogTest::parentDeletedDuringModalLoop()
{
    auto *parent = new QWidget;
    QPointer<SettingsDialog> opened;
    runDialog(
        [&](SettingsDialog *dialog) {
            opened = dialog;
            // Destroys the dialog as a child of the parent while showSettingsDialog() is still in
            // its modal loop. That call must then return without using the dialog, and the result
            // counts as not accepted.
            delete parent;
        },
        parent);
    QVERIFY(opened.isNull());
    QVERIFY(storedValues().isEmpty());
}

void SettingsDialogTest::germanCatalogue()
{
    QTranslator translator;
    QVERIFY(translator.load(QStringLiteral(RADAR_GERMAN_CATALOGUE)));
    // Installed before the dialog is constructed, so that its texts are looked up in this
    // catalogue.
    QVERIFY(QCoreApplication::installTranslator(&translator));
    QStringList texts;

    runDialog([&](SettingsDialog *dialog) {
        texts << dialog->windowTitle() << dialog->findChild<QCheckBox *>("showSectors")->text()
              << dialog->findChild<QLabel *>("label_2")->text()
              << dialog->findChild<QComboBox *>("logLevel")->itemText(2);
    });
    // Removed ahead of the comparison, which returns from the test on failure; other tests expect
    // the English texts.
    QCoreApplication::removeTranslator(&translator);

    QCOMPARE(texts,
        QStringList(
            {QStringLiteral("Einstellungen des Plug-ins 'radars'"), QStringLiteral("Sichtsektoren anzeigen"),
                QStringLiteral("Protokollierungsstufe:"), QStringLiteral("Informationen")}));
}

// Provides the QApplication that widgets need. The moc output is included below because the
// Q_OBJECT class is declared in a source file.
QTEST_MAIN(SettingsDialogTest)
#include "tst_settingsdialog.moc"
