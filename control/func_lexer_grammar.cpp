// The statement grammar of the control file, held as text in a small item
// notation that the matcher walks: "<" or "%", a type digit, optional "A"
// action and "E" error codes, then "{" and either nested items or a leaf.
// Group order matters: a token failing several statements keeps the error of
// the first one tried.
#include <string>

#include "control/func_lexer.h"
#include "support/func_utilities.h"

namespace {

// The grammar, one statement group after another; ended by an empty piece.
const char* const kGramPieces[] = {
    "<3{",
    // 1 title
    "<0{%3E24{title}<3E5{=}<3A1E2{string}<3{;}}",
    // 2 ped_file
    "<0{<3E24{ped_file}<3E5{=}<9A5E2{string}<1{<3E1{/}<3{remove_parent}<3E5{=}"
    "<9A84E4{inte_0_10}}<3{;}}",
    // 3 genotype_file
    "<2{<3E24{genotype_file}<3E5{=}<9A2E2{string}<1{<3E1{/}<3A22{phased}}<3{;}}",
    // 4 snp_info_file
    "<2{%3E24{snp_info_file}<3E5{=}<3A3E2{string}<1{<3E1{/}<3{chrx}<3E5{=}"
    "<3A4E4{inte_1_100}}<3{;}}",
    // 5 hap_lib_file
    "<2{<3E24{hap_lib_file}<3E5{=}<9A62E2{string}<1{<0{<3E1{/}<3A63{diplotype}}<0{<3E1{/}"
    "<3{mr}<3E5{=}<3A64E23{nume_0.0_0.9}}}<3{;}}",
    // 6 output_folder
    "<2{%3E24{output_folder}<3E5{=}<3A6E2{string}<3{;}}",
    // 7 more_detail
    "<0{%3A14E24{more_detail}<3{;}}",
    // 8 data_format
    "<0{%3E24{data_format}<3E5{=}<3{<4A52{std}<4A53{cdn}<4A54{aipl}}<3{;}}",
    // 9 chmod
    "<0{%3E24{chmod}<3E5{=}<3A29E4{inte_0_777}<3{;}}",
    // 10 parentage_test
    "<0{%3E24{parentage_test}<1{",
    "<0{<3E1{/}<3E24{target}<3E5{=}<3{<4{<9A97E4{inte_1_10}}<4{<9A98E2{string}}}<3{;}}",
    "<0{<3E1{/}<3{chip}<3E5{=}<3{<4{<3A31E4{inte_1_10}}<4{<3A32E2{string}}}}",
    "<0{<3E1{/}<3A33{find_identical}}",
    "<0{<3E1{/}<3A36{find_match_cnflt}}",
    "<0{<3E1{/}<3A27{find_match_mp}}",
    "<0{<3E1{/}<3A28{find_match_ugp}}",
    "<0{<3E1{/}<3{ert_m}<3E5{=}<3A7E23{nume_0.0001_0.2}}",
    "<0{<3E1{/}<3{ert_mm}<3E5{=}<3A24E23{nume_0.0001_0.2}}",
    "<0{<3E1{/}<3{ert_i}<3E5{=}<3A25E23{nume_0.0001_0.6}}",
    "<0{<3E1{/}<3{ert_s}<3E5{=}<3A26E23{nume_0.0001_0.2}}",
    "<0{<3E1{/}<3{ert_pp}<3E5{=}<3A99E23{nume_0.0001_0.2}}",
    "<0{<3E1{/}<3A57{remove_conflict}}",
    "<0{<3E1{/}<3A92{pseudo_ped_off}}",
    "<0{<3E1{/}<3A23{off}}",
    "<0{<3E1{/}<3A93{save_pp}}",
    "<0{<3E1{/}<3A69{exit}}",
    "}<3{;}}",
    // 11 map_scale
    "<0{%3E24{map_scale}<3E5{=}<3A58E23{nume_0.1_5.}<3{;}}",
    // 12 exclude_snp
    "<0{%3E24{exclude_snp}<3E5{=}<3A9E2{string}<3{;}}",
    // 13 exclude_chr
    "<0{%3E24{exclude_chr}<3E5{=}<9A10E4{inte_1_50}<3{;}}",
    // 14 exclude_chip
    "<0{%3E24{exclude_chip}<3E5{=}<9A56E4{inte_1_10}<3{;}}",
    // 15 ped_depth
    "<0{%3E24{ped_depth}<3E5{=}<3A46E4{inte_0_20}<3{;}}",
    // 16 min_nprg_imp
    "<0{%3E24{min_nprg_imp}<3E5{=}<3A47E4{inte_4_100000}<3{;}}",
    // 17 min_nsib_imp
    "<0{%3E24{min_nsib_imp}<3E5{=}<3A48E4{inte_1_100000}<3{;}}",
    // 18 min_nprg_hap
    "<0{%3E24{min_nprg_hap}<3E5{=}<3A49E4{inte_1_100000}<3{;}}",
    // 19 phase_iter
    "<0{%3E24{phase_iter}<3E5{=}<3A59E4{inte_1_40}<3{;}}",
    // 20 remove_merr
    "<0{%3A78E24{remove_merr}<3{;}}",
    // 21 imp_vs_org
    "<0{%3A100E24{imp_vs_org}<3{;}}",
    // 22 gp_thresh
    "<0{%3E24{gp_thresh}<3E5{=}<3A90E4{nume_0.0_1.0}<3{;}}",
    // 23 trim_segm_fam
    "<0{%3E24{trim_segm_fam}<3E5{=}<3A66E4{nume_0.0_0.3}<3{;}}",
    // 24 trim_segm_pop
    "<0{%3E24{trim_segm_pop}<3E5{=}<3A68E4{nume_0.0_0.3}<3{;}}",
    // 25 save_genotype
    "<0{%3A11E24{save_genotype}<3{;}}",
    // 26 save_partial
    "<0{%3A12E24{save_partial}<3{;}}",
    // 27 random_fill
    "<0{%3A88E24{random_fill}<3{;}}",
    // 28 save_crossover
    "<0{%3A30E24{save_crossover}<3{;}}",
    // 29 embryo
    "<0{%3E24{embryo}<3E5{=}<3A38E2{string}<3{;}}",
    // 30 turnoff_fam
    "<0{%3A15E24{turnoff_fam}<3{;}}",
    // 31 turnoff_pop
    "<0{%3A16E24{turnoff_pop}<3{;}}",
    // 32 ref
    "<0{<3{ref}<3E5{=}<3{<4{<3A37E4{inte_0_100000}<1{<0{<3E1{/}<3A70{fam}}<0{<3E1{/}"
    "<3A67{parent}}<0{<4{<3E1{/}<3A44{male}}<4{<3E1{/}<3A45{female}}}}}<4{"
    "<9A39E2{string}}}<3{;}}",
    // 33 skip_chip
    "<0{<3E24{skip_chip}<3E5{=}<9A71E4{inte_0_10}<3{;}}",
    // 34 target
    "<0{<3E24{target}<3E5{=}<3{<0{<9A87E4{inte_0_10}}<0{<9A85E2{string}}}<3{;}}",
    // 35 reset_uhap_before_pop
    "<0{<3E24{reset_uhap_before_pop}<3E5{=}<3{<0{<9A96E4{inte_0_10}}<0{<9A95E2{string}}}"
    "<3{;}}",
    // 36 ne
    "<0{<3{ne}<3E5{=}<9A94E4{inte_20_50000}<3{;}}",
    // 37 save_hap_info_segm
    "<0{<3A72{save_hap_info_segm}<3{;}}",
    // 38 save_hap_lib_segm
    "<0{<3A55{save_hap_lib_segm}<3{;}}",
    // 39 save_hap_lib
    "<0{<3A60{save_hap_lib}<1{<3E1{/}<3A61{diplotype}}<3{;}}",
    // 40 sw_max_size
    "<0{%3E24{sw_max_size}<3E5{=}<9A73E4{inte_4_500000}<3{;}}",
    // 41 sw_min_size
    "<0{%3E24{sw_min_size}<3E5{=}<9A74E4{inte_2_1000}<3{;}}",
    // 42 sw_shrink_factor
    "<0{%3E24{sw_shrink_factor}<3E5{=}<9A75E4{nume_0.02_0.5}<3{;}}",
    // 43 sw_overlap
    "<0{%3E24{sw_overlap}<3E5{=}<9A76E4{nume_0.01_0.95}<3{;}}",
    // 44 sw_similarity
    "<0{%3E24{sw_similarity}<3E5{=}<9A77E4{nume_0.75_1}<3{;}}",
    // 45 subsegm
    "<0{<3{subsegm}<3E5{=}<9A65E4{inte_2_10000}<3{;}}",
    // 46 sw
    "<0{<9{<3{sw}<3E5{=}<3A40E4{inte_1_10}<3{<4{<9{<3E1{[}<3A41E4{inte_2_20000}"
    "<3A42E4{nume_0.0_0.95}<3A43E4{nume_0.5_1}<3A8E1{]}}}<4{<9{<3E1{[}"
    "<3A41E4{inte_5_20000}<3A42E4{nume_0.0_0.95}<3A8E1{]}}}}<3{;}}}",
    // 47 min_segm_len_fam
    "<0{%3E24{min_segm_len_fam}<3E5{=}<9A13E23{nume_0.5_50.}<3{;}}",
    // 48 add_ungen
    "<0{%3A18E24{add_ungen}<1{<0{<3E1{/}<3{min_fsize}<3E5{=}<3A19E4{inte_2_1000}}<0{"
    "<3E1{/}<3{output_min_fsize}<3E5{=}<3A20E4{inte_4_1000}}<0{<3E1{/}"
    "<3{output_min_call_rate}<3E5{=}<3A35E23{nume_0_1.}}<0{<3E1{/}<3A21{save_sep}}}<3{;}}",
    // 49 njob
    "<0{%3E24{njob}<3E5{=}<3A34E4{inte_1_200}<3{;}}",
    // 50 njob_parentage
    "<0{%3E24{njob_parentage}<3E5{=}<3A91E4{inte_1_200}<3{;}}",
    // 51 system
    "<0{%3E24{system}<3E5{=}<3A17E2{string}<3{;}}",
    // 52 one of run_beagle, run_impute2, run_pedimpute with its option statements
    "<0{",
    "<4{<3A79E24{run_beagle}<3{;}<3{<2{<3E24{java_options}<3E5{=}<3A82E2{string}<3{;}}<2{"
    "<3E24{beagle_options}<3E5{=}<3A83E2{string}<3{;}}}}",
    "<4{<3A86E24{run_impute2}<3{;}<3{<2{<3E24{impute2_options}<3E5{=}<3A83E2{string}"
    "<3{;}}}}",
    "<4{<3A89E24{run_pedimpute}<3{;}<3{<2{<3E24{pedimpute_options}<3E5{=}<3A83E2{string}"
    "<3{;}}}}",
    "}",
    "}",
    "",
};

}  // namespace

int CLex::AddToGram(const char* const* pieces) {
  std::size_t len = 0;
  for (const char* const* p = pieces; **p != '\0'; ++p) len += MyStrLen_WS(*p);
  std::string gram;
  gram.reserve(len);
  for (const char* const* p = pieces; **p != '\0'; ++p) {
    for (const char* c = *p; *c != '\0'; ++c) {
      if (*c != ' ' && *c != '\t' && *c != '\n') gram.push_back(*c);
    }
  }
  GramBuf.swap(gram);
  return static_cast<int>(GramBuf.size());
}

int CLex::MakeUpGramBuf() { return AddToGram(kGramPieces); }
