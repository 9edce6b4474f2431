#pragma once
// A Modbus client of the tests on the loopback: reads registers of unit 1,
// connecting at the first read and again after one that failed. Link
// PkgConfig::MODBUS.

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
        if (!m_ctx) {
            m_ctx = modbus_new_tcp("127.0.0.1", m_port);
            modbus_set_slave(m_ctx, 1);
            modbus_set_response_timeout(m_ctx, m_timeout, 0);
            if (modbus_connect(m_ctx) != 0) {
                modbus_free(m_ctx);
                m_ctx = nullptr;
                return {};
            }
        }
        QVector<quint16> v(n);
        if (modbus_read_registers(m_ctx, start, n, v.data()) != n) {
            close();
            v.clear();
        }
        return v;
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
    int m_port;
    int m_timeout;
    modbus_t* m_ctx = nullptr;
};
