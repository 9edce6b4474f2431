// A Qt plug-in of another interface. Loading its library leaves a marker
// file in the working directory, so a test can tell whether it was loaded.
#include <QFile>
#include <QObject>
#include <QtPlugin>

namespace {
struct Marker
{
    Marker()
    {
        QFile f(QStringLiteral("otheriid-loaded.marker"));
        f.open(QIODevice::WriteOnly);
    }
} g_marker;
} // namespace

class OtherIidPlugin : public QObject
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID "com.example.some.other.interface")
};

#include "otheriidplugin.moc"
