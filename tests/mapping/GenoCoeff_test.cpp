#include "mapping/GenoCoeff.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "SimPopu.h"
#include "population/data.h"

namespace {

// An F2 with four traits: y2 and y4 are copies of y1 on the same records,
// y3 misses every fifth record.
std::unique_ptr<data> four_traits(simpopu::Files& f)
{
    simpopu::Cross s;
    s.kind = simpopu::Kind::F2;
    s.itvl = simpopu::even_map(2, 6, 60);
    s.n = 60;
    s.missing = 0.1;
    s.qtl = {{0, 20, 0.8, 0.3}};
    s.affine_copies = {{2.0, 1.0}, {-1.0, 0.5}, {3.0, 0.0}};
    s.blank_trait = 2;
    s.blank_every = 5;
    return std::unique_ptr<data>(simpopu::load(s, f));
}

}  // namespace

// Traits on the same records share one kept column per position and kind,
// a trait on other records takes the walk; every column is the walk's bit
// for bit, for the additive and the dominance kind, also when the store is
// asked from several threads at once.
TEST(GenoCoeff, SharedColumnsAreTheWalksForEveryTrait)
{
    simpopu::Files f;
    std::unique_ptr<data> p = four_traits(f);
    ASSERT_EQ(p->trait_num(), 4);
    EXPECT_TRUE(p->SameRecords(0, 1));
    EXPECT_TRUE(p->SameRecords(0, 3));
    EXPECT_FALSE(p->SameRecords(0, 2));
    EXPECT_FALSE(p->SameRecords(0, 4));

    GenoCoeff store;
    struct Point {
        long lg, mk;
        double rL, rR;
    } points[] = {{0, 0, 0.0, 0.11}, {0, 2, 0.05, 0.06}, {1, 4, 0.1, 0.01}, {0, 2, 0.06, 0.05}};
    std::vector<double> got, want;
    for (int pass = 0; pass < 2; ++pass)
        for (const Point& q : points)
            for (long t = 0; t < 4; ++t) {
                store.Get(p.get(), GenoCoeff::Additive, t, q.lg, q.mk, q.rL, q.rR, got);
                p->xA(want, t, q.lg, q.mk, q.rL, q.rR);
                EXPECT_EQ(got, want) << "additive, trait " << t;
                store.Get(p.get(), GenoCoeff::Dominance, t, q.lg, q.mk, q.rL, q.rR, got);
                p->xD(want, t, q.lg, q.mk, q.rL, q.rR);
                EXPECT_EQ(got, want) << "dominance, trait " << t;
            }
    EXPECT_EQ(store.Group(0), store.Group(1));
    EXPECT_EQ(store.Group(0), store.Group(3));
    EXPECT_NE(store.Group(0), store.Group(2));
    EXPECT_EQ(store.Group(4), -1);
    // One column per position and kind for the group of three; none for the
    // trait alone on its records.
    EXPECT_EQ(store.KeptColumns(), 8u);

    // Threads asking at once get the same columns.
    std::vector<std::vector<double>> by_thread(4);
    std::vector<std::thread> threads;
    for (long t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            std::vector<double> c;
            for (const Point& q : points) {
                store.Get(p.get(), GenoCoeff::Additive, t, q.lg, q.mk, q.rL, q.rR, c);
                by_thread[t].insert(by_thread[t].end(), c.begin(), c.end());
            }
        });
    for (auto& th : threads) th.join();
    for (long t = 0; t < 4; ++t) {
        std::vector<double> all;
        for (const Point& q : points) {
            p->xA(want, t, q.lg, q.mk, q.rL, q.rR);
            all.insert(all.end(), want.begin(), want.end());
        }
        EXPECT_EQ(by_thread[t], all) << t;
    }
    EXPECT_THROW(store.Get(nullptr, GenoCoeff::Additive, 0, 0, 0, 0.0, 0.1, got), const char*);
}

// A scan's batch: the columns computed together are the walk's, handed out
// once each (a second request takes the walk again); the kinds computed are
// those asked for on the trait before, the additive one at first; a batch
// that fails leaves nothing behind, and a forgotten one is no longer used.
TEST(GenoCoeff, PrefetchedColumnsAreTheWalks)
{
    simpopu::Files f;
    std::unique_ptr<data> p = four_traits(f);
    GenoCoeff store;
    const std::vector<data::ScanPoint> batch = {
        {0, 0, 0.0, 0.11}, {0, 2, 0.05, 0.06}, {1, 4, 0.1, 0.01}, {0, 2, 0.06, 0.05}};
    std::vector<double> got, want;
    auto check = [&](GenoCoeff::Kind kind, long t, const char* what) {
        for (const data::ScanPoint& q : batch)
            for (int twice = 0; twice < 2; ++twice) {
                store.Get(p.get(), kind, t, q.lg, q.mk, q.rL, q.rR, got);
                if (kind == GenoCoeff::Additive)
                    p->xA(want, t, q.lg, q.mk, q.rL, q.rR);
                else
                    p->xD(want, t, q.lg, q.mk, q.rL, q.rR);
                EXPECT_EQ(got, want) << what << ", trait " << t << ", request " << twice + 1;
            }
    };
    for (long t : {2L, 0L}) {
        EXPECT_FALSE(store.KindsKnown(p.get(), t));
        store.Prefetch(p.get(), t, batch);
        EXPECT_FALSE(store.KindsKnown(p.get(), t));   // a batch asks for nothing
        check(GenoCoeff::Additive, t, "additive");
        EXPECT_TRUE(store.KindsKnown(p.get(), t));
        EXPECT_FALSE(store.KindsKnown(nullptr, t));
        check(GenoCoeff::Dominance, t, "dominance, not in the first batch");
        store.Prefetch(p.get(), t, batch);
        check(GenoCoeff::Dominance, t, "dominance");
        check(GenoCoeff::Additive, t, "additive");
        store.Forget(t);
        check(GenoCoeff::Additive, t, "forgotten");
    }
    // A point outside the map: the error the walk gives, and no batch kept.
    std::vector<data::ScanPoint> bad = batch;
    bad.push_back({1, 7, 0.1, 0.1});
    std::string msg;
    try {
        store.Prefetch(p.get(), 1, bad);
    } catch (const std::string& s) {
        msg = s;
    }
    EXPECT_NE(msg.find("Illegal inputted parameters! data::xA (trait 2, linkage group 2, interval 8)"),
              std::string::npos)
        << msg;
    check(GenoCoeff::Additive, 1, "after a failed batch");
}

// A batch of a trait that shares its records with others keeps its columns
// for them, and the batch of another trait of the group takes those kept
// columns instead of computing them again (nothing new is kept); a trait
// alone on its records keeps nothing.  Every column is the walk's.
TEST(GenoCoeff, PrefetchSharesTheColumnsOfTraitsOnTheSameRecords)
{
    simpopu::Files f;
    std::unique_ptr<data> p = four_traits(f);
    GenoCoeff store;
    const std::vector<data::ScanPoint> batch = {
        {0, 0, 0.0, 0.11}, {0, 2, 0.05, 0.06}, {1, 4, 0.1, 0.01}};
    std::vector<double> got, want;
    store.Prefetch(p.get(), 2, batch);
    EXPECT_EQ(store.KeptColumns(), 0u);
    store.Prefetch(p.get(), 0, batch);
    EXPECT_EQ(store.KeptColumns(), batch.size());
    for (long t : {1L, 3L}) {
        store.Prefetch(p.get(), t, batch);
        EXPECT_EQ(store.KeptColumns(), batch.size()) << "trait " << t;
        for (const data::ScanPoint& q : batch) {
            store.Get(p.get(), GenoCoeff::Additive, t, q.lg, q.mk, q.rL, q.rR, got);
            p->xA(want, t, q.lg, q.mk, q.rL, q.rR);
            EXPECT_EQ(got, want) << "trait " << t;
        }
    }
}
