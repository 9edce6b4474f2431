#pragma once
// The benchmarks run a reference (a naive or older way of doing the same work)
// in the same process, so both figures come from the same machine at the same
// load. This reporter prints the usual table and, at its end, each case beside
// its reference with the ratio (reference time / case time: above 1, the case
// is that many times faster).
//
//   RatioReporter ratios({{"BM_Case/arg:1", "BM_Reference/arg:1", "what is compared"}});
//   benchmark::RunSpecifiedBenchmarks(&ratios);
//
// Names are the run names google-benchmark prints; a pair whose case or
// reference did not run (filtered out, or skipped with an error) is left out.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter
{
public:
    struct Pair
    {
        std::string subject;
        std::string reference;
        std::string what;
    };

    explicit RatioReporter(std::vector<Pair> pairs)
        : benchmark::ConsoleReporter(OO_Tabular), m_pairs(std::move(pairs))
    {
    }

    // Repetitions count by their median when google-benchmark reports one, else
    // by the mean of the repetitions.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs) {
            if (r.error_occurred || r.iterations <= 0)
                continue;
            Mean& m = m_seconds[r.run_name.str()];
            const double seconds = r.real_accumulated_time / double(r.iterations);
            if (r.run_type == Run::RT_Aggregate) {
                if (r.aggregate_name == "median")
                    m.median = seconds;
                continue;
            }
            m.sum += seconds;
            m.count += 1;
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        std::ostream& out = GetOutputStream();
        bool header = false;
        for (const Pair& p : m_pairs) {
            const auto s = m_seconds.find(p.subject);
            const auto r = m_seconds.find(p.reference);
            if (s == m_seconds.end() || r == m_seconds.end() || s->second.value() <= 0)
                continue;
            if (!header) {
                out << "\nRatios against the in-process reference (reference time / case time):\n";
                header = true;
            }
            char line[512];
            std::snprintf(line, sizeof line, "  %-40s %10s vs %10s  ratio %8.2f   (%s vs %s)\n", p.what.c_str(),
                          text(s->second.value()).c_str(), text(r->second.value()).c_str(),
                          r->second.value() / s->second.value(), p.subject.c_str(), p.reference.c_str());
            out << line;
        }
        ConsoleReporter::Finalize();
    }

    // Seconds per iteration of a run that was reported, 0 when it was not.
    double seconds(const std::string& name) const
    {
        const auto it = m_seconds.find(name);
        return it == m_seconds.end() ? 0.0 : it->second.value();
    }

private:
    struct Mean
    {
        double sum = 0;
        int count = 0;
        double median = -1;
        double value() const { return median >= 0 ? median : count ? sum / count : 0.0; }
    };

    static std::string text(double seconds)
    {
        char b[32];
        if (seconds >= 1e-3)
            std::snprintf(b, sizeof b, "%.3f ms", seconds * 1e3);
        else
            std::snprintf(b, sizeof b, "%.3f us", seconds * 1e6);
        return b;
    }

    std::vector<Pair> m_pairs;
    std::map<std::string, Mean> m_seconds;
};
