// Prints the meta-object of the root object that a plug-in file hands a host through
// QPluginLoader, and the plug-in's metadata, in a form that does not depend on the Qt
// version: what a host can reach by name. Usage: dump_metaobject PLUGIN_FILE
#include <QCoreApplication>
#include <QJsonObject>
#include <QMetaMethod>
#include <QMetaProperty>
#include <QPluginLoader>
#include <QStringList>
#include <QTextStream>

#include <cstdio>

namespace {

// The switch has no default label, so compilers that check enum switches can report an access
// level added later; public falls out to the final return.
const char *accessName(QMetaMethod::Access access)
{
    switch (access) {
    case QMetaMethod::Private:
        return "private";
    case QMetaMethod::Protected:
        return "protected";
    case QMetaMethod::Public:
        break;
    }
    return "public";
}

const char *typeName(QMetaMethod::MethodType type)
{
    switch (type) {
    case QMetaMethod::Signal:
        return "signal";
    case QMetaMethod::Slot:
        return "slot";
    case QMetaMethod::Constructor:
        return "constructor";
    case QMetaMethod::Method:
        break;
    }
    return "method";
}

// Lists the set attributes in the fixed order of the table, separated by single spaces, so two
// dumps can be compared as text. A property with none of them gives an empty string.
QString flags(const QMetaProperty &p)
{
    QStringList set;
    const std::pair<bool, const char *> all[] = {{p.isReadable(), "readable"}, {p.isWritable(), "writable"},
        {p.isResettable(), "resettable"}, {p.isDesignable(), "designable"}, {p.isScriptable(), "scriptable"},
        {p.isStored(), "stored"}, {p.isUser(), "user"}, {p.isConstant(), "constant"}, {p.isFinal(), "final"},
        {p.hasNotifySignal(), "notify"}};
    for (const auto &flag : all) {
        if (flag.first)
            set.append(QLatin1String(flag.second));
    }
    return set.join(QLatin1Char(' '));
}

// The class described must have a superclass, because superClass() is dereferenced; it is null for
// QObject itself. For the IID, section() with -1 keeps what follows the last dot: "a.b.Radar"
// prints as "*.Radar".
void dump(QTextStream &out, const QJsonObject &metaData, const QMetaObject *meta)
{
    // The interface identifier's prefix is a build setting; its last part is fixed.
    out << "IID *." << metaData.value(QStringLiteral("IID")).toString().section(QLatin1Char('.'), -1) << '\n';
    out << "className " << metaData.value(QStringLiteral("className")).toString() << '\n';
    out << "MetaData " << (metaData.contains(QStringLiteral("MetaData")) ? "present" : "absent") << '\n';
    out << "class " << meta->className() << " : " << meta->superClass()->className() << '\n';
    // Counts include inherited entries, so this loop and those below start at the offset and leave
    // out what QObject contributes, which varies between Qt versions.
    for (int i = meta->classInfoOffset(); i < meta->classInfoCount(); ++i)
        out << "classinfo " << meta->classInfo(i).name() << " = " << meta->classInfo(i).value() << '\n';
    for (int i = meta->enumeratorOffset(); i < meta->enumeratorCount(); ++i)
        out << "enum " << meta->enumerator(i).name() << '\n';
    for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
        const QMetaMethod m = meta->method(i);
        // Indexes are printed relative to the offset: with 5 inherited methods, method 5 prints as
        // 0.
        out << "method " << i - meta->methodOffset() << ' ' << accessName(m.access()) << ' '
            << typeName(m.methodType()) << ' ' << m.typeName() << ' ' << m.methodSignature() << " names("
            << m.parameterNames().join(',') << ')';
        // moc adds a cloned entry for each default argument left out: f(int a = 0) yields f(int)
        // and a cloned f().
        if (m.attributes() & QMetaMethod::Cloned)
            out << " cloned";
        if (m.revision())
            out << " revision " << m.revision();
        out << '\n';
    }
    for (int i = meta->propertyOffset(); i < meta->propertyCount(); ++i) {
        const QMetaProperty p = meta->property(i);
        out << "property " << i - meta->propertyOffset() << ' ' << p.typeName() << ' ' << p.name() << ' '
            << flags(p) << '\n';
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: dump_metaobject PLUGIN_FILE\n");
        return 2;
    }
    QPluginLoader loader(QString::fromLocal8Bit(argv[1]));
    // Loads the library if needed and creates the root object; null means failure, with the reason
    // in errorString().
    QObject *root = loader.instance();
    if (!root) {
        std::fprintf(stderr, "dump_metaobject: %s\n", qPrintable(loader.errorString()));
        return 1;
    }
    QTextStream out(stdout);
    dump(out, loader.metaData(), root->metaObject());
    // Writes the buffered text out before plug-in code runs again in the root object's destructor.
    out.flush();
    // The loader's destructor does not delete the root object, so it goes here, while the
    // application object still exists.
    delete root;
    return 0;
}
