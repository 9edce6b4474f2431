#pragma once
// A disk store's writer held, as a disk that stalls holds it: what is handed
// over to the store after it waits until the test lets the disk go (at the
// latest when this goes, which then waits for what waited to land).

#include "diskstore.h"
#include "writegate.h"

#include <memory>

class HeldStore
{
public:
    explicit HeldStore(DiskStore& store) : m_store(store), m_gate(std::make_shared<WriteGate>())
    {
        const std::shared_ptr<WriteGate> gate = m_gate;
        m_store.post(1, [gate] {
            gate->hold();
            return true;
        }, {});
    }
    ~HeldStore()
    {
        letGo();
        m_store.settle(30000);
    }
    HeldStore(const HeldStore&) = delete;
    HeldStore& operator=(const HeldStore&) = delete;

    // Whether the writer holds (within ms).
    bool holds(int ms) { return m_gate->waitEntered(ms); }
    void letGo() { m_gate->open(); }

private:
    DiskStore& m_store;
    std::shared_ptr<WriteGate> m_gate;
};
