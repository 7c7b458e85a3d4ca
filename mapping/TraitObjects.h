// The fitting objects of one trait, made the same way by the selectors and
// by the mapping models: the observations, the mean design and, when the
// trait is observed in several environments, the environment design.  A
// namespace of free functions without state; the caller owns every object
// returned, and the designs must hold one value per observation.
#pragma once

#include <vector>

#include "foundation/MatFunc.h"

class Hend3_ST;
class mixed_model;

namespace TraitObjects {

// A Hend3_ST for permutations <= 0, else a Hend3_Permu for that many
// permutations, with y, the mean design X and, when U is given, the
// environment design.
Hend3_ST* NewHend3(const std::vector<double>& y, const Matrix& X, const Matrix* U,
                   long permutations);
// A mixed model with y, the fixed design X, the random design U when given,
// and the estimation methods (1, 1, 1).
mixed_model* NewMixedModel(const std::vector<double>& y, const Matrix& X, const Matrix* U);

}  // namespace TraitObjects
