// The genotype coefficients of a mapping job: the additive and dominance
// coefficient of a putative QTL at a position, one value per observation of
// a trait, as the population's genotype-probability walk gives them.  The
// traits observed on the same records have the same columns, so the store
// computes a column once per job for all of them and hands out copies; a
// trait observed on other records (other missing values) gets columns of
// its own, and a trait that shares its records with no other trait takes
// its columns from the walk at each request, as before.  The walk keeps its
// state in the population object, so every column is taken through one
// lock: the traits' scans and fits may run on worker threads.
//
// A scan may also have the columns of a batch of its points computed at
// once (Prefetch: the population computes them on the worker threads) and
// then take them point by point as before.
//
// Owned by the mapping model; it keeps a pointer to the population, which
// outlives it.  Shared columns are kept for the life of the store while
// they fit a budget (128 MB); beyond it they are taken from the walk at each
// request.  A copy is the walk's column bit for bit.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "population/data.h"

class GenoCoeff {
public:
    enum Kind { Additive = 0, Dominance = 1 };

    GenoCoeff() = default;
    GenoCoeff(const GenoCoeff&) = delete;
    GenoCoeff& operator=(const GenoCoeff&) = delete;

    // column := popu->xA (Additive) or popu->xD (Dominance) of trait t at
    // the point of group lg, interval mk and recombination fractions rL, rR.
    // A population other than the last one's groups its traits by their
    // records afresh and forgets every kept column.
    void Get(data* popu, Kind kind, long t, long lg, long mk, double rL, double rR,
             std::vector<double>& column);
    // Computes the columns of trait t at the points at once and keeps them
    // for the trait, in place of those of its last Prefetch, so that Get
    // hands each out once (a later request takes the road of Get); the
    // kinds computed are those Get was asked for on the trait before (the
    // additive one at first).  A trait that shares its records with others
    // takes the columns kept for them and keeps those computed.  An error
    // is the one Get would give at the first point that fails.
    void Prefetch(data* popu, long t, const std::vector<data::ScanPoint>& points);
    // Whether Get has been asked for a kind of trait t of this population,
    // so that Prefetch knows the kinds to compute.
    bool KindsKnown(const data* popu, long t);
    // Forgets the columns of the trait's last Prefetch.
    void Forget(long t);
    // The traits' groups (traits of one group share their columns).
    long Group(long t) const;
    std::size_t KeptColumns() const { return _cols.size(); }

private:
    static constexpr std::size_t BudgetValues = (128u << 20) / sizeof(double);

    struct Key {
        int kind;
        long group, lg, mk;
        std::uint64_t rL, rR;   // the fractions' bits
        bool operator==(const Key& o) const
        {
            return kind == o.kind && group == o.group && lg == o.lg && mk == o.mk && rL == o.rL &&
                   rR == o.rR;
        }
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const;
    };
    void reset(data* popu);
    void walk(Kind kind, long t, long lg, long mk, double rL, double rR,
              std::vector<double>& column);

    // The columns of a trait's last Prefetch, by point.
    struct PointKey {
        long lg, mk;
        std::uint64_t rL, rR;
        bool operator==(const PointKey& o) const
        {
            return lg == o.lg && mk == o.mk && rL == o.rL && rR == o.rR;
        }
    };
    struct PointKeyHash {
        std::size_t operator()(const PointKey& k) const;
    };
    struct Batch {
        std::unordered_map<PointKey, std::size_t, PointKeyHash> at[2];   // per kind, not yet handed out
        std::vector<std::vector<double>> cols[2];   // per kind, empty when not computed
        bool has[2] = {false, false};
    };
    std::unordered_map<long, Batch> _batch;
    std::unordered_map<long, unsigned> _asked;   // per trait the kinds Get was asked for

    data* _popu = nullptr;
    std::vector<long> _group;        // per trait its group
    std::vector<long> _group_size;   // per group its traits
    std::mutex _m;
    std::unordered_map<Key, std::vector<double>, KeyHash> _cols;
    std::size_t _kept_values = 0;
};
