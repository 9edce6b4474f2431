#pragma once
// Where an input edge spends its way to the interlock frame, per edge, for the
// benchmarks that drive the board simulator (header only: its users link the
// I/O layer and the simulator). Four marks on the board's clock:
//   edge       the benchmark closes the input at the board
//   hand-over  the I/O thread hands the changed input word to the GUI thread
//   handler    the GUI thread's input handler receives it
//   request    the handler's poll pass publishes the outputs with the interlock
//   frame      the board receives the frame that switches the interlock on
// The segments between them: the link in (poll period), the wait in the GUI
// thread's queue, the poll pass, the link out (next frame slot).

#include "boardsim.h"
#include "controlport.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

class InterlockTrace : public QObject
{
public:
    // isInterlock: whether an output mask as the port publishes it (physical
    // levels) has the interlock on.
    InterlockTrace(ControlPort* port, const boardsim::Board& board, std::function<bool(int)> isInterlock)
        : m_port(port), m_board(board), m_isInterlock(std::move(isInterlock))
    {
        m_port->installEventFilter(this);
        QObject::connect(m_port->ioThread(), &IOThread::sigIOChange, this, [this] { mark(m_handOver); },
                         Qt::DirectConnection);
        QObject::connect(m_port, &ControlPort::sigOutputChange, this, [this](int mask) {
            if (m_handler >= 0 && m_isInterlock(mask))
                mark(m_request);
        });
    }
    ~InterlockTrace() override
    {
        if (m_port)
            m_port->removeEventFilter(this);
    }

    // The split of a poll pass that just ended, in ms (connect it to the
    // cycle's passTimed, directly): kept with the edge whose interlock that
    // pass requested. pullWait: the grabs' waits for the views' pictures
    // still being made from the frames they rewrite, summed over the views
    // (part of pullGrab, whose grabs may run side by side).
    void notePass(double pullBegin, double pullWait, double pullGrab, double pullEnd, double whole)
    {
        // only the pass under way when the interlock was requested
        const bool requestedInPass = m_request >= 0 && double(m_request) >= double(now()) - whole * 1e6;
        if (requestedInPass && !m_passNoted) {
            m_pass = {pullBegin, pullWait, pullGrab, pullEnd, whole - pullBegin - pullGrab - pullEnd, whole};
            m_passNoted = true;
        }
    }

    // Call just before the edge; the edge's time on the board's clock.
    int64_t arm()
    {
        m_passNoted = false;
        m_handOver = m_handler = m_request = -1;
        m_edge = now();
        return m_edge;
    }

    // After the interlock is seen at the board: the edge's segments are kept.
    // False when a mark is missing.
    bool finish(int interlockMask, int interlockWant)
    {
        double frame = -1;
        for (const boardsim::Frame& f : m_board.hostFrames())
            if (f.tNs >= m_edge && f.cmd == 1 && (f.value & interlockMask) == interlockWant) {
                frame = double(f.tNs);
                break;
            }
        const int64_t handOver = m_handOver.load();
        if (handOver < 0 || m_handler < 0 || m_request < 0 || frame < 0)
            return false;
        m_edges[m_bucket].push_back({(handOver - m_edge) / 1e6, (m_handler - handOver) / 1e6, (m_request - m_handler) / 1e6,
                           (frame - double(m_request)) / 1e6, (frame - double(m_edge)) / 1e6});
        if (m_passNoted)
            m_passes[m_bucket].push_back(m_pass);
        return true;
    }

    // Replaces the port's hand-over by one posted at this priority:
    // Qt::HighEventPriority as the program posts it, Qt::NormalEventPriority
    // in plain queue order (what a queued call gets: the reference). Edges
    // finished from now on go to the bucket of that name.
    void handOverWith(Qt::EventPriority priority, const std::string& bucket)
    {
        if (!m_replaced) {
            QObject::disconnect(m_port->ioThread(), &IOThread::sigIOChange, m_port, nullptr);
            m_replaced = true;
        }
        QObject::disconnect(m_handOver_);
        ControlPort* port = m_port;
        m_handOver_ = QObject::connect(
            m_port->ioThread(), &IOThread::sigIOChange, m_port,
            [port, priority] { QCoreApplication::postEvent(port, new QEvent(ControlPort::inputWordEvent()), priority); },
            Qt::DirectConnection);
        m_bucket = bucket;
    }

    size_t edges(const std::string& bucket = std::string()) const
    {
        const auto it = m_edges.find(bucket);
        return it == m_edges.end() ? 0 : it->second.size();
    }
    // The whole way's p99 of a bucket (-1: no edges).
    double wholeP99(const std::string& bucket = std::string()) const
    {
        const auto it = m_edges.find(bucket);
        std::vector<double> v;
        if (it != m_edges.end())
            for (const Edge& e : it->second)
                v.push_back(e[4]);
        return pct(v, 0.99);
    }

    // p50 / p99 / max of each segment, then the segments of the slowest
    // edges (the top 5 % of the whole way), averaged: where the tail comes from.
    void print(const char* label) const
    {
        for (const auto& b : m_edges) {
            print(label, b.first, b.second);
            const auto passes = m_passes.find(b.first);
            if (passes != m_passes.end())
                printPasses(passes->second);
        }
    }

private:
    static constexpr int kSegments = 5;
    using Edge = std::array<double, kSegments>;

    static void print(const char* label, const std::string& bucket, const std::vector<Edge>& edges)
    {
        static const char* names[kSegments] = {"link in (edge -> hand-over)", "GUI queue (hand-over -> handler)",
                                               "poll pass (handler -> request)", "link out (request -> frame)",
                                               "whole (edge -> frame)"};
        printf("%s%s%s: interlock trace of %zu edges, ms\n", label, bucket.empty() ? "" : ", ", bucket.c_str(),
               edges.size());
        for (int s = 0; s < kSegments; ++s) {
            std::vector<double> v;
            for (const Edge& e : edges)
                v.push_back(e[size_t(s)]);
            printf("  %-34s p50 %6.2f  p99 %6.2f  max %6.2f\n", names[s], pct(v, 0.5), pct(v, 0.99), pct(v, 1.0));
        }
        std::vector<Edge> slow = edges;
        std::sort(slow.begin(), slow.end(), [](const Edge& a, const Edge& b) { return a[4] > b[4]; });
        slow.resize(std::max<size_t>(1, std::min(slow.size(), (slow.size() + 19) / 20)));
        Edge mean {};
        for (const Edge& e : slow)
            for (size_t s = 0; s < mean.size(); ++s)
                mean[s] += e[s] / double(slow.size());
        printf("  slowest %zu edges, mean: link in %.2f, GUI queue %.2f, poll pass %.2f, link out %.2f = %.2f\n",
               slow.size(), mean[0], mean[1], mean[2], mean[3], mean[4]);
    }

    // The poll passes that requested the interlocks: p50 / p99 / max of each
    // step (the frame pulls' three, the rest, the whole pass).
    static constexpr int kPassSteps = 6;
    using PassSplit = std::array<double, kPassSteps>;
    static void printPasses(const std::vector<PassSplit>& passes)
    {
        static const char* names[kPassSteps] = {"pulls begin", "  grabs' waits for pictures (sum)",
                                                "pulls grab (wall)", "pulls end (shown, counted)",
                                                "rest of the pass", "whole pass"};
        printf("  poll pass split of %zu edges, ms:\n", passes.size());
        for (int s = 0; s < kPassSteps; ++s) {
            std::vector<double> v;
            for (const PassSplit& e : passes)
                v.push_back(e[size_t(s)]);
            printf("    %-32s p50 %6.2f  p99 %6.2f  max %6.2f\n", names[s], pct(v, 0.5), pct(v, 0.99), pct(v, 1.0));
        }
    }

public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The first hand-over event the port receives after the edge (the
        // port's input event, or a queued call). The hand-over's mark may
        // come a moment after the post that the port's own connection makes.
        if (watched != m_port || m_edge < 0 || m_handler >= 0)
            return false;
        if (event->type() == ControlPort::inputWordEvent()) {
            mark(m_handOver);
            m_handler = now();
        } else if (event->type() == QEvent::MetaCall && m_handOver.load() >= 0) {
            m_handler = now();
        }
        return false;
    }

private:
    int64_t now() const { return m_board.sinceStartNs(boardsim::Clock::now()); }
    void mark(std::atomic<int64_t>& at)
    {
        int64_t unset = -1;
        at.compare_exchange_strong(unset, now());
    }
    void mark(int64_t& at)
    {
        if (at < 0)
            at = now();
    }
    static double pct(std::vector<double> v, double p)
    {
        if (v.empty())
            return -1;
        std::sort(v.begin(), v.end());
        return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
    }

    QPointer<ControlPort> m_port;
    const boardsim::Board& m_board;
    std::function<bool(int)> m_isInterlock;
    int64_t m_edge = -1;
    std::atomic<int64_t> m_handOver {-1};
    int64_t m_handler = -1;
    int64_t m_request = -1;
    std::map<std::string, std::vector<Edge>> m_edges;
    std::map<std::string, std::vector<PassSplit>> m_passes; // the same edges' pass splits
    PassSplit m_pass {};
    bool m_passNoted = false;
    std::string m_bucket;
    bool m_replaced = false;
    QMetaObject::Connection m_handOver_;
};
