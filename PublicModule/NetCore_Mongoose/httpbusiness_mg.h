#pragma once
// Base of an HTTP API business object: holds the configuration, owns the
// reactor, registers the object's routes and starts the reactor. A subclass
// adds handlers as slots and, for each, a registration slot whose name
// contains "WITH_REGISTER_"; start() finds and calls every such slot, so a
// new route needs no central table. The base serves "/demo" itself.

#include "httpreactor_mg.h"

#include <QHostAddress>
#include <QObject>
#include <QSharedPointer>
#include <QString>

struct HttpBusiness_MG_Config
{
    QHostAddress address = QHostAddress::Any;
    quint16 port = 10418;
    int limit_max_recvdatas = 50;
    bool onlyurl = true;
    QString cachefile_path = QStringLiteral("/tmp/");
};

class HttpBusiness_MG : public QObject
{
    Q_OBJECT
public:
    // The longest request body a route of this system takes: their JSON
    // bodies are a few hundred bytes; a longer one is refused at its head.
    static constexpr qint64 kRouteBodyLimit = 64 * 1024;

    HttpBusiness_MG(HttpBusiness_MG_Config config, QObject* parent);
    explicit HttpBusiness_MG(QObject* parent = nullptr);
    ~HttpBusiness_MG() override;

    // Stops the reactor, registers every route and starts the reactor on the
    // configured address and port. On the object's own thread.
    void start();

    const HttpBusiness_MG_Config& getConfig() const { return config; }
    // Takes effect at the next start().
    void setListenAddress(const QHostAddress& address, quint16 port);
    HttpReactor_MG* getReactor() const { return reactor.data(); }

public slots:
    void mghttpbus_demo(const CTask_FormData_Mongoose& formdata);
    void WITH_REGISTER_mghttpbus_demo();

protected:
    QSharedPointer<HttpReactor_MG> reactor;
    HttpBusiness_MG_Config config;
};
