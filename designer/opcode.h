#pragma once

#include <cstdint>

namespace Designer {

// The instructions of a compiled program. The numbers are part of the bytecode that node
// kinds, the layer-stack composer, the fragment-program writer and the evaluator agree on.
enum class Opcode : uint8_t {
  Nop                  = 0, // also the form of the records that follow a call, a tile sampler, ...
  StoreOutput          = 1,
  Constant             = 2,
  Image                = 3,
  Add                  = 4,
  Sub                  = 5,
  Mul                  = 6,
  Div                  = 7,
  Dot                  = 8,
  Diff                 = 9,
  Eq                   = 10,
  NEq                  = 11,
  Less                 = 12,
  LEqual               = 13,
  Greater              = 14,
  GEqual               = 15,
  Normalize            = 16,
  Sqrt                 = 17,
  All                  = 18,
  Any                  = 19,
  Fract                = 20,
  Floor                = 21,
  Ceil                 = 22,
  Abs                  = 23,
  Cos                  = 24,
  Sin                  = 25,
  Channel              = 26,
  MergeRgba            = 27,
  Move                 = 28,
  Jump                 = 29,
  JumpIfZero           = 30,
  Call                 = 31,
  TexCoord             = 32,
  Perlin               = 33,
  Simplex              = 34,
  WNoise               = 35,
  BNoise               = 36,
  ANoise               = 37,
  Cells1               = 38,
  Cells2               = 39,
  Cells3               = 40,
  Crystal              = 41,
  GradientLinear       = 42,
  GradientMap          = 43,
  Shape                = 44,
  Polygon              = 45,
  MeshMap              = 46,
  PixelNoise           = 47,
  FractalNoise         = 48,
  DirectionalBlur      = 49,
  SlopeBlur            = 50,
  DirectionalWarp      = 51,
  Warp                 = 52,
  HeightToNormal       = 53,
  Levels               = 54,
  Transform2d          = 55,
  Curvature            = 56,
  Mirror               = 57,
  Distance             = 58,
  Dilation             = 59,
  FlipNormals          = 60,
  CartesianToPolar     = 61,
  PolarToCartesian     = 62,
  TileSampler          = 63,
  Fill                 = 64,
  FillToSize           = 65,
  FillToGradient       = 66,
  FillToPosition       = 67,
  FillToColor          = 68,
  FillToRandom         = 69,
  FillMapper           = 70,
  EffectTexture        = 71,
  MergeLayerProjected  = 72,
  MergeLayerPainted    = 73,
  DisplacementToNormal = 74,
  Mix                  = 75,
  PreviewBlock         = 76,
};

constexpr uint8_t OpcodeCount = 77;

// A short lower-case name for listings and messages ("store_output", "mix"); "?" past the end.
const char* opcodeName(Opcode op);

// What produced a register; only None (an absent operand, or a result not emitted yet) is
// ever tested by readers, the others are informational.
enum class ValueClass : uint8_t {
  None         = 0,
  Input        = 1, // an implicit input or an argument
  Vector       = 2,
  Texture      = 3,
  ColorTexture = 4, // a constant colour standing for a texture
};

}
