// data_HPI: a host population and a pathogen population joined into one
// population object, for mapping QTL of the host, of the pathogen and their
// interactions on the same phenotypes.  Each trait record is one
// host-pathogen combination: both data files carry the same records with the
// same traits, values and environments and differ in the genotype each
// record names and in the markers.  The composite presents one genome, the
// host's linkage groups followed by the pathogen's (pathogen group g is group
// g + host groups, pathogen serial number s is s + host markers), takes
// traits, observations and permutations from the host, and puts the
// pathogen's marker columns behind the host's.  Created by the factory's
// host-pathogen form data_creator::malloc_data(host map, pathogen map, host
// data, pathogen data), default-constructed and then given both parts through
// init, which takes them over; owned by the caller, which deletes it with its
// parts.  It may not be given replicated records (each file would average
// them by its own genotype, breaking up the combinations) nor host and
// pathogen maps of different map functions (one map function converts every
// distance of the joint genome).
#pragma once

#include <string>
#include <vector>

#include "population/data.h"

class data_HPI : public data {
public:
    data_HPI();
    ~data_HPI() override;

    // Takes both parts over and checks that they fit together (chk_HP_data);
    // when a check fails both parts are released and the composite stays
    // empty.  Either part may not be null.
    void init(data* host, data* pathogen) override;
    // Throws at the first mismatch of traits, records, environments,
    // replications or values, or when the data are replicated or the two
    // maps use different map functions.
    void chk_HP_data();

    // The host's group count and marker total.
    long LG_num_H() const;
    long ttl_mk_num_H() const;

    // Routed by group to the host (groups below the host's count) or the
    // pathogen (the group less the host's count).
    double M_dst(long lg, long i) const override;
    double M0_M_dst(long lg, long i) const override;
    double M_M_dst(long lg, long i, long j) const override;
    using data::M0_M_dst;
    using data::M_M_dst;
    double ttl_dst() const override;
    double ave_dst() const override;
    long mk_itvl(long lg, const std::string& name) const override;
    long mk_num_per_LG(long lg) const override;
    long LG_num() const override;
    // Routed by serial number: up to the host's marker total the host's,
    // beyond it the pathogen's (the serial number less the host's total).
    long LG(long sn) const override;
    long SN_to_mk(long sn) const override;
    bool left_LG_edge(long sn) const override;
    bool right_LG_edge(long sn) const override;
    const std::string& mk_name(long sn) const override;
    void mk_name(long lg, long i, std::string& left, std::string& right) const override;
    // The larger of the two codes.
    long popu_type() const override;
    long ttl_mk_num() const override;
    long MaxMkLength() const override;
    // Traits, observations and permutations: the host's.
    long trait_num() const override;
    std::string& trait_name(long t) override;
    void Miu(long t, std::vector<std::string>& levels) override;
    long env_num() const override;
    std::vector<std::string> env_data(long t) override;
    std::shared_ptr<const PermuLists> permu_seqs(long t, long n) override;
    void obs(long t, std::vector<double>& y) override;
    bool MapHetQTL() override;
    // Host columns first, then the pathogen's.
    void X_mk_A(long t, std::vector<std::vector<double>>& X) override;
    void X_mk_D(long t, std::vector<std::vector<double>>& X) override;
    void xA(std::vector<double>& x, long t, long lg, long mk, double rL, double rR) override;
    void xD(std::vector<double>& x, long t, long lg, long mk, double rL, double rR) override;
    // The same records of the host and of the pathogen.
    bool SameRecords(long t1, long t2) const override;

    data* host() const { return _host; }
    data* pathogen() const { return _pathogen; }

private:
    // Deletes both parts (one object given as both is deleted once).
    void release();

    data* _host = nullptr;       // owned
    data* _pathogen = nullptr;   // owned
    std::vector<std::vector<double>> _part_X;   // the pathogen's columns, reused
};
