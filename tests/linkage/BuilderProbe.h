// Test access to a map builder's tables: a builder of class B whose
// protected members are public, made from a marker data file.
#pragma once

#include <memory>
#include <string>

#include "linkage/mk_data.h"

template <class B>
struct Probe : B {
    using B::_cross_hist;
    using B::_gen_dst;
    using B::_group_crit;
    using B::_group_dst;
    using B::_linked;
    using B::_LG;
    using B::_LG_ord;
    using B::_mk_genotype;
    using B::_mk_kind;
    using B::_mk_num;
    using B::_mk_name;
    using B::_pair_pro;
    using B::_rec_frac;
    using B::_seg_cod;
    using B::_seg_F1P1;
    using B::_seg_F1P2;

    // Initialised from the marker data file path, writing out.map/out.dat.
    explicit Probe(const std::string& path, const std::string& map = "out.map",
                   const std::string& data = "out.dat")
    {
        mk_data mk(path);
        this->Initialize(&mk, map, data);
    }
};
