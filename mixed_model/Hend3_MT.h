// Fitting-constants ANOVA of several responses of one length on one shared
// design: one generalised inverse of X'X per fit, and one F and P value per
// response from each partial F test.  It is the base of the permutation test
// Hend3_Permu and is created (with new, deleted through the virtual
// destructor) by the marker tests and, through Hend3_Permu, by the scans; it
// is not copyable.  It keeps its own copy of every response and background
// column, stored observation-major in groups of responses so that the
// products of one column with all responses are a single pass over the
// observations.  It may not be given an empty response, one of fewer than two
// observations, responses of different lengths, values that are not finite
// or an empty block; a multi-response test before PrepareF_Test throws.  The
// single-response operations of Hend3_ST (its F_Test with a P flag, SSX and
// the selection family) need the single response that this class does not
// hold, and throw.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <vector>

#include "mixed_model/Hend3_ST.h"

class Hend3_MT : public Hend3_ST {
public:
    Hend3_MT();
    ~Hend3_MT() override;

    using Hend3_ST::CalcuSSM;
    using Hend3_ST::F_Test;
    using Hend3_ST::PrepareF_Test;

    // Appends a response (copied).  An empty y throws "Y is a empty vector!
    // Hend3_MT::init"; a length other than that of the earlier responses
    // throws "The size of Y and _n mismatch! Hend3_MT::init"; fewer than two
    // values or a value that is not finite throws.
    void PushBackY(const std::vector<double>& y) override;
    // _SSTs := per response the sum of its squares.
    void Init() override;
    // Fits the background: _SSM_rs (per response) and _rank_r.
    void PrepareF_Test() override;
    // Only permutation objects have a permutation preparation: throws.
    void PrepareF_Test(const std::vector<std::vector<long>>& seqs) override;
    // F per response of block given the prepared background, in response
    // order (F is cleared and resized to the number of responses).
    void F_Test(const Matrix& block, std::vector<double>& F) override;
    // The same with the upper-tail P value of every F (1 when F is 0).
    void F_Test(const Matrix& block, std::vector<double>& F,
                std::vector<double>& P) override;
    void Output(std::ostream& os) const override;

    // Fits the current design once: rank := rank of X'X, ssm := per response
    // (X'y_r)' G (X'y_r), in response order.
    void CalcuSSM(std::vector<double>& ssm, double& rank) const;

    long YNum() const { return _Y_num; }

protected:
    // Responses are held in groups of this many, observation-major inside a
    // group: value j of response r is _Ys[r / Group][j * Group + r % Group].
    static constexpr std::size_t Group = 64;

    // Removes every response (the design stays).
    void clear_responses();
    // Value j of response r.
    double y_at(long r, long j) const;

    long _Y_num;                           // number of responses
    std::vector<std::vector<double>> _Ys;  // the responses (owned), grouped as above
    std::vector<double> _SSTs;             // per response the sum of y^2
    std::vector<double> _SSM_rs;           // per response the background's model sum of squares

private:
    // The multi-response fit of the pushed columns plus block: rank and, per
    // response, the model sum of squares in ssm.
    void fit_multi(const Matrix* block, std::vector<double>& ssm, double& rank) const;
    void test_multi(const Matrix& block, std::vector<double>& F, std::vector<double>* P);

    // Per pushed column its products with all responses, valid for the
    // column serial numbers in _cross_mt_id.
    mutable std::vector<std::uint64_t> _cross_mt_id;
    mutable std::vector<std::vector<double>> _xy_mt;
    mutable std::vector<std::vector<double>> _xy_blk;  // per block column, reused
    mutable std::vector<double> _v;                     // X'y of one response
    mutable std::vector<double> _ssm_work;
};
