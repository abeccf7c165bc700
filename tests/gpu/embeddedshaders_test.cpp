/*
 * Checks the table of embedded SPIR-V programs from three sides: its order, the contents of each
 * module, and the lookup by name. The table is then compared with the hand-kept list of names
 * below. That comparison is deliberately uneven: an embedded program that is not listed fails the
 * test, while a listed one that is not embedded is only printed. Whoever embeds a new program
 * therefore has to add its name to the list as well.
 */
#include "gpu/embeddedshaders.h"
#include "platform/core/log.h"
#include "tests/platform/gfx/spirvvalidator.h"

#include <gtest/gtest.h>
#include <spirv/unified1/spirv.hpp>

#include <algorithm>
#include <cstring>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Every program the GPU runtime uses, by file name.
const char* const ProgramNames[] = {
    "abs_pipe.frag.sprv",
    "add_f_pipe.frag.sprv",
    "add_pipe.frag.sprv",
    "all_pipe.frag.sprv",
    "anoise_pipe.frag.sprv",
    "any_pipe.frag.sprv",
    "apply_brush_pipe.frag.sprv",
    "apply_mask_pipe.frag.sprv",
    "bake_bent_ao.frag.sprv",
    "bake_id_cl.frag.sprv",
    "bake_id_cl.vert.sprv",
    "bake_normal.frag.sprv",
    "bake_normal.vert.sprv",
    "bake_position.frag.sprv",
    "bake_position.vert.sprv",
    "bake_ray_surface.frag.sprv",
    "bake_ray_surface.vert.sprv",
    "bake_thickness.frag.sprv",
    "bell_pipe.frag.sprv",
    "blur_pipe.frag.sprv",
    "bnoise_pipe.frag.sprv",
    "brdf.frag.sprv",
    "brush_3d_v0.frag.sprv",
    "brush_3d_v0.vert.sprv",
    "brush_3d_v1.frag.sprv",
    "brush_3d_v1.vert.sprv",
    "brush_priview.frag.sprv",
    "brush_priview.vert.sprv",
    "brush_uv_v0.frag.sprv",
    "brush_uv_v0.vert.sprv",
    "brush_uv_v1.frag.sprv",
    "brush_uv_v1.vert.sprv",
    "cancel_paint_pipe.frag.sprv",
    "cartesian_2_polar_pipe.frag.sprv",
    "ceil_pipe.frag.sprv",
    "cells1_pipe.frag.sprv",
    "cells2_pipe.frag.sprv",
    "cells3_pipe.frag.sprv",
    "cos_pipe.frag.sprv",
    "crystal1_pipe.frag.sprv",
    "curvature_pipe.frag.sprv",
    "d2n_pipe.frag.sprv",
    "diff_f_pipe.frag.sprv",
    "diff_pipe.frag.sprv",
    "dilation_v0_pipe.frag.sprv",
    "dilation_v1_pipe.frag.sprv",
    "disc_pipe.frag.sprv",
    "dist_finit_pipe.frag.sprv",
    "dist_pipe_p0.frag.sprv",
    "dist_pipe_p1.frag.sprv",
    "dist_pipe_p2.comp.sprv",
    "dist_pipe_p2.frag.sprv",
    "div_ft_pipe.frag.sprv",
    "div_pipe.frag.sprv",
    "div_tf_pipe.frag.sprv",
    "dot_f_pipe.frag.sprv",
    "dot_pipe.frag.sprv",
    "dwarp_nu_pipe.frag.sprv",
    "dwarp_pipe.frag.sprv",
    "eq_f_pipe.frag.sprv",
    "eq_pipe.frag.sprv",
    "fill.frag.sprv",
    "fill.vert.sprv",
    "fill_map1_pipe.frag.sprv",
    "fill_map2_pipe.frag.sprv",
    "fill_map3_pipe.frag.sprv",
    "fill_map4_pipe.frag.sprv",
    "fill_pipe.vert.sprv",
    "fill_pipe_p0.frag.sprv",
    "fill_pipe_p1.frag.sprv",
    "fill_pipe_p2.comp.sprv",
    "fill_pipe_p2.frag.sprv",
    "fill_to_clr_pipe.frag.sprv",
    "fill_to_grad_pipe.frag.sprv",
    "fill_to_pos_pipe.frag.sprv",
    "fill_to_rnd_pipe.frag.sprv",
    "fill_to_size_pipe.frag.sprv",
    "flipnormals_pipe.frag.sprv",
    "floor_pipe.frag.sprv",
    "fract_noise_pipe.frag.sprv",
    "fract_pipe.frag.sprv",
    "gauss_pipe.frag.sprv",
    "geq_tf_pipe.frag.sprv",
    "gradient_lin_pipe.frag.sprv",
    "gradient_map_pipe.frag.sprv",
    "greater_tf_pipe.frag.sprv",
    "h2n_pipe.frag.sprv",
    "imm_pipe.frag.sprv",
    "irradiance.frag.sprv",
    "irradiance_resolve.frag.sprv",
    "leq_pipe.frag.sprv",
    "leq_tf_pipe.frag.sprv",
    "less_pipe.frag.sprv",
    "less_tf_pipe.frag.sprv",
    "levels_nu_pipe.frag.sprv",
    "levels_pipe.frag.sprv",
    "merge_paint_pipe.frag.sprv",
    "merge_paint_pipe_u.frag.sprv",
    "merge_pipe_tri.frag.sprv",
    "merge_pipe_tri.vert.sprv",
    "merge_pipe_tri_u.frag.sprv",
    "merge_pipe_tri_u.vert.sprv",
    "merge_pipe_uv.frag.sprv",
    "merge_pipe_uv_u.frag.sprv",
    "merge_rgba_pipe.frag.sprv",
    "mirror_pipe.frag.sprv",
    "mix_pipe.frag.sprv",
    "mul_f_pipe.frag.sprv",
    "mul_pipe.frag.sprv",
    "neq_f_pipe.frag.sprv",
    "neq_pipe.frag.sprv",
    "node.vert.sprv",
    "nor_pipe.frag.sprv",
    "one_tex.frag.sprv",
    "one_tex.no_tess.vert.sprv",
    "one_tex.tesc.sprv",
    "one_tex.tese.sprv",
    "one_tex.vert.sprv",
    "one_tex_uv.frag.sprv",
    "one_tex_uv.no_tess.vert.sprv",
    "one_tex_uv.tesc.sprv",
    "one_tex_uv.tese.sprv",
    "one_tex_uv.vert.sprv",
    "paraboloid_pipe.frag.sprv",
    "perlin_pipe.frag.sprv",
    "polar_2_cartesian_pipe.frag.sprv",
    "polygon_pipe.frag.sprv",
    "premul_pipe.frag.sprv",
    "pyramid_pipe.frag.sprv",
    "rand_rgba_pipe.frag.sprv",
    "randf_pipe.frag.sprv",
    "readpixel.comp.sprv",
    "red_range.comp.sprv",
    "rt_view.frag.sprv",
    "rt_view.vert.sprv",
    "set_alpha_pipe.frag.sprv",
    "simplex_pipe.frag.sprv",
    "sin_pipe.frag.sprv",
    "sky.frag.sprv",
    "sky.vert.sprv",
    "slopeblur_pipe.frag.sprv",
    "slopemax_pipe.frag.sprv",
    "slopemin_pipe.frag.sprv",
    "snap.frag.sprv",
    "snap.vert.sprv",
    "split_a_pipe.frag.sprv",
    "split_b_pipe.frag.sprv",
    "split_g_pipe.frag.sprv",
    "split_r_pipe.frag.sprv",
    "sqrt_pipe.frag.sprv",
    "square_pipe.frag.sprv",
    "stack_above_pipe.frag.sprv",
    "sub_ft_pipe.frag.sprv",
    "sub_pipe.frag.sprv",
    "sub_tf_pipe.frag.sprv",
    "tex_pipe.frag.sprv",
    "thorn_pipe.frag.sprv",
    "tiling_pipe1.frag.sprv",
    "tiling_pipe1.vert.sprv",
    "tiling_pipe2.frag.sprv",
    "tiling_pipe2.vert.sprv",
    "tiling_pipe3.frag.sprv",
    "tiling_pipe3.vert.sprv",
    "tiling_pipe4.frag.sprv",
    "tiling_pipe4.vert.sprv",
    "transform_pipe.frag.sprv",
    "type_deduce_pipe.comp.sprv",
    "ue4_dx.frag.sprv",
    "ue4_dx.no_tess.vert.sprv",
    "ue4_dx.tesc.sprv",
    "ue4_dx.tese.sprv",
    "ue4_dx.vert.sprv",
    "uv_pipe.frag.sprv",
    "uv_view.frag.sprv",
    "uv_view.no_tess.vert.sprv",
    "uv_view.tesc.sprv",
    "uv_view.tese.sprv",
    "uv_view.vert.sprv",
    "warp_pipe.frag.sprv",
    "wnoise_pipe.frag.sprv",
};

}

// Comparing neighbours is enough: if each name is strictly less than the next, the whole table is
// sorted and no name can occur twice. The order is that of the bytes, not of a dictionary, so '.'
// comes before '_' and "fill.vert.sprv" before "fill_pipe.vert.sprv".
TEST(EmbeddedShaders, TableIsSortedInByteOrderWithoutRepeats) {
  const auto t = EmbeddedShaders::table();
  // With an empty table the loop below would compare nothing and the test would pass.
  ASSERT_FALSE(t.empty());
  for(size_t i = 1; i < t.size(); ++i)
    EXPECT_LT(std::strcmp(t[i - 1].name, t[i].name), 0) << t[i - 1].name << " before " << t[i].name;
}

// The checks go from cheap to thorough: size, the first two header words, then the validator on
// the whole module. The size checks are fatal because the later lines read words that a shorter
// blob would not have; the rest carry on, so one run reports the problems of several programs.
TEST(EmbeddedShaders, EveryProgramIsAValidSpirv10Module) {
  for(auto& p : EmbeddedShaders::table()) {
    // The size is in bytes, and a SPIR-V module is a sequence of 32-bit words.
    ASSERT_EQ(p.size % 4, 0u) << p.name;
    // The SPIR-V header alone takes five words, which makes 20 bytes.
    ASSERT_GE(p.size, 20u) << p.name;
    // Comparing whole words also catches a module stored in the other byte order, whose magic
    // number would read reversed.
    EXPECT_EQ(p.words[0], uint32_t(spv::MagicNumber)) << p.name;
    // The version word holds the major number in bits 16 to 23 and the minor in bits 8 to 15, so
    // this is exactly 1.0; a module built for 1.3 would have 0x00010300 and fail.
    EXPECT_EQ(p.words[1], 0x00010000u) << p.name;
    // The validator's findings are compared as text, so a failure prints what is wrong next to the
    // program's name.
    EXPECT_EQ(ZorvaTest::spirvProblems(p.words, p.size), "") << p.name;
  }
}

TEST(EmbeddedShaders, FindsExactNamesOnly) {
  const auto blob = EmbeddedShaders::get("node.vert.sprv");
  // Fatal, because the copy below reads through this pointer.
  ASSERT_NE(blob.data, nullptr);
  uint32_t magic = 0;
  // Copying the bytes reads the word without assuming anything about the type or alignment of the
  // data.
  std::memcpy(&magic, blob.data, 4);
  EXPECT_EQ(magic, uint32_t(spv::MagicNumber));

  std::vector<std::string> logged;
  // The callback stores each message in the local vector by reference, so it must not stay
  // installed longer than that vector lives.
  Tempest::Log::setOutputCallback([&](Tempest::Log::Mode, const char* msg) { logged.emplace_back(msg); });
  // Near misses of a name that does exist: another case, a trailing space, a missing extension,
  // nothing at all, and one character too many. A lookup that ignored case or compared only a
  // prefix would find some of them.
  for(const char* wrong : {"Node.vert.sprv", "node.vert.sprv ", "node.vert", "", "node.vert.sprvx"}) {
    try {
      EmbeddedShaders::get(wrong);
      // Reached only when the lookup returned instead of throwing. It records a failure without
      // throwing, so the handler below is not entered and the loop goes on to the log checks.
      ADD_FAILURE() << "found '" << wrong << "'";
    } catch(const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "");
    }
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // logged.
    ASSERT_FALSE(logged.empty());
    // Messages pile up over the loop, so the last one is the newest, and it has to contain the
    // name just asked for. This is where someone finds out which program was wanted.
    EXPECT_NE(logged.back().find(wrong), std::string::npos) << logged.back();
  }
  // Removes the callback before the vector it writes to is destroyed; a later message would
  // otherwise be written to a dead object.
  Tempest::Log::setOutputCallback(nullptr);
}

// Programs are written as the passes that use them are built; this lists the ones still missing
// and makes sure nothing outside the list has been embedded.
TEST(EmbeddedShaders, ProgramsMatchTheList) {
  // A set drops repeats, so it has as many entries as the array only if no name is listed twice.
  std::set<std::string> listed(std::begin(ProgramNames), std::end(ProgramNames));
  ASSERT_EQ(listed.size(), std::size(ProgramNames)) << "a name is listed twice";

  std::set<std::string> embedded;
  // Collects the names for the two passes below and checks one direction on the way: whatever is
  // embedded must be listed.
  for(auto& p : EmbeddedShaders::table()) {
    embedded.insert(p.name);
    EXPECT_TRUE(listed.count(p.name)) << p.name << " is embedded but not a program of the runtime";
  }
  // The other direction, listed but not embedded, gathers names for a message and fails nothing.
  // The set is ordered, so they come out sorted.
  std::string missing;
  for(auto& n : listed)
    if(!embedded.count(n))
      missing += "  " + n + "\n";
  // The difference of the sizes is the number of missing programs because the embedded names are
  // meant to be a subset of the list, which the loop over the table has checked: 10 listed and 7
  // embedded leave 3.
  if(!missing.empty())
    std::cout << (listed.size() - embedded.size()) << " of " << listed.size() << " programs not written yet:\n"
              << missing;
  // Every program present is found by its name.
  for(auto& n : embedded)
    EXPECT_NO_THROW(EmbeddedShaders::get(n.c_str())) << n;
}
