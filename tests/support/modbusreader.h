#pragma once
// A Modbus client of the tests on the loopback: reads registers of unit 1
// (and writes them, function 16), connecting at the first request and again
// after one that failed. Link PkgConfig::MODBUS.

#include <QVector>

#include <modbus.h>

class ModbusReader
{
public:
    // timeoutSeconds: a busy machine may keep the program from answering for a while.
    explicit ModbusReader(int port = 502, int timeoutSeconds = 10) : m_port(port), m_timeout(timeoutSeconds) {}
    ~ModbusReader() { close(); }
    ModbusReader(const ModbusReader&) = delete;
    ModbusReader& operator=(const ModbusReader&) = delete;

    bool isConnected() const { return m_ctx != nullptr; }
    // n registers from start; none when the server did not answer (the next
    // read connects afresh).
    QVector<quint16> read(int start, int n)
    {
        if (!connected())
            return {};
        QVector<quint16> v(n);
        if (modbus_read_registers(m_ctx, start, n, v.data()) != n) {
            close();
            v.clear();
        }
        return v;
    }
    // The values written from start on; false when the server did not answer
    // with their count.
    bool write(int start, const QVector<quint16>& values)
    {
        if (!connected())
            return false;
        if (modbus_write_registers(m_ctx, start, values.size(), values.data()) != values.size()) {
            close();
            return false;
        }
        return true;
    }
    void close()
    {
        if (!m_ctx)
            return;
        modbus_close(m_ctx);
        modbus_free(m_ctx);
        m_ctx = nullptr;
    }

private:
    bool connected()
    {
        if (m_ctx)
            return true;
        m_ctx = modbus_new_tcp("127.0.0.1", m_port);
        modbus_set_slave(m_ctx, 1);
        modbus_set_response_timeout(m_ctx, m_timeout, 0);
        if (modbus_connect(m_ctx) != 0) {
            modbus_free(m_ctx);
            m_ctx = nullptr;
            return false;
        }
        return true;
    }

    int m_port;
    int m_timeout;
    modbus_t* m_ctx = nullptr;
};
