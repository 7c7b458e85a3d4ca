// The residual permutation test of the genome scans and marker tests: the
// observed trait is replaced by its least-squares residual on the background
// and by one permuted copy of that residual per permutation sequence, so that
// one multi-response F test gives the observed F (response 0) and every
// permuted F (responses 1 .. permutations) at once.  After the preparation
// the background is empty: a tested block is tested alone, without intercept,
// against every residual response.  An object is created with new by a
// model, selector or marker test for one series of tests (per trait, or per
// trait and scanned interval), prepared with sequences once, and deleted
// through the virtual destructor; it owns its residual responses.  It may not
// be given a negative permutation count, a list of sequences other than one
// per permutation, or a sequence that is not a permutation of 0 .. _n - 1;
// each of these throws, as does a second preparation with sequences.
#pragma once

#include <vector>

#include "mixed_model/Hend3_MT.h"

class Hend3_Permu : public Hend3_MT {
public:
    // No permutations: a prepared object holds the observed residual only.
    Hend3_Permu();
    // permutations >= 0 permutation sequences are expected by PrepareF_Test.
    explicit Hend3_Permu(long permutations);
    ~Hend3_Permu() override;

    using Hend3_MT::PrepareF_Test;

    // PermuY(seqs), then the residual responses replace the responses, the
    // background is cleared, and every response's background sum of squares
    // and the background rank become 0.
    void PrepareF_Test(const std::vector<std::vector<long>>& seqs) override;

    // Builds the residual responses _res: the residual r of the first
    // response on the current design, then for every sequence s the copy p
    // with p[j] = r[s[j]].  The sequences are checked first.
    void PermuY(const std::vector<std::vector<long>>& seqs);

    long PermuNum() const { return _permu_num; }

private:
    void check_seqs(const std::vector<std::vector<long>>& seqs) const;

    long _permu_num;                       // number of permutations
    // The residual responses from PermuY; PrepareF_Test moves them into the
    // response store, so they are held only once after the preparation.
    std::vector<std::vector<double>> _res;
    bool _permuted;                        // PrepareF_Test(seqs) has run
};
