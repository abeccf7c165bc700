/*
 * Builds the Vulkan pipelines for drawing and for compute out of reflected shader programs. The
 * constructors check the programs and create the pipeline layout, while the driver's pipeline
 * objects wait for their first use: variant looks for one that fits the framebuffer formats and
 * calls create on a miss, and handle makes the one compute pipeline. Both work under the object's
 * own lock, so threads that share a pipeline build it once. The destructors pass the driver
 * objects to VDevice::retire, because submitted work may still be using them.
 */
#include "platform/gfx/vulkan/vpipeline.h"

#include "platform/core/errors.h"
#include "platform/gfx/vulkan/vkcheck.h"

#include <algorithm>
#include <string>

namespace Tempest::Detail {

namespace {

[[noreturn]] void badModule(const std::string& what) {
  throw std::system_error(make_error_code(GraphicsErrc::InvalidShaderModule), what);
}

// The row is the numeric value of in.kind and the column the component count less one, so
// components has to lie in 1 to 4. Row 2 with 3 components gives f[2][2],
// VK_FORMAT_R32G32B32_UINT. Each component in the table takes 32 bits, which the offsets computed
// in create rely on.
VkFormat vkVertexFormat(const SpirvReflection::VertexInput& in) {
  static constexpr VkFormat f[3][4] = {
      {VK_FORMAT_R32_SFLOAT, VK_FORMAT_R32G32_SFLOAT, VK_FORMAT_R32G32B32_SFLOAT, VK_FORMAT_R32G32B32A32_SFLOAT},
      {VK_FORMAT_R32_SINT, VK_FORMAT_R32G32_SINT, VK_FORMAT_R32G32B32_SINT, VK_FORMAT_R32G32B32A32_SINT},
      {VK_FORMAT_R32_UINT, VK_FORMAT_R32G32_UINT, VK_FORMAT_R32G32B32_UINT, VK_FORMAT_R32G32B32A32_UINT},
  };
  return f[size_t(in.kind)][in.components - 1];
}

VkBlendFactor vkBlend(RenderState::BlendMode m) {
  switch(m) {
  case RenderState::BlendMode::Zero:
    return VK_BLEND_FACTOR_ZERO;
  case RenderState::BlendMode::One:
    return VK_BLEND_FACTOR_ONE;
  case RenderState::BlendMode::SrcAlpha:
    return VK_BLEND_FACTOR_SRC_ALPHA;
  case RenderState::BlendMode::OneMinusSrcAlpha:
    return VK_BLEND_FACTOR_ONE_MINUS_SRC_ALPHA;
  }
  // Reached only by a value that no case names. The switch has no default label, so compilers can
  // warn about an enumerator that was added without a case.
  return VK_BLEND_FACTOR_ONE;
}

VkBlendOp vkBlendOp(RenderState::BlendOp op) {
  switch(op) {
  case RenderState::BlendOp::Add:
    return VK_BLEND_OP_ADD;
  case RenderState::BlendOp::ReverseSubtract:
    return VK_BLEND_OP_REVERSE_SUBTRACT;
  // Max compares the plain source and destination values: Vulkan ignores the blend factors for it.
  case RenderState::BlendOp::Max:
    return VK_BLEND_OP_MAX;
  }
  return VK_BLEND_OP_ADD;
}

VkCompareOp vkCompare(RenderState::ZTestMode m) {
  switch(m) {
  // Vulkan writes no depth while the depth test is disabled, and create disables it for None. Of
  // the two modes that let every fragment pass, only Always can therefore fill a depth buffer.
  case RenderState::ZTestMode::None:
    return VK_COMPARE_OP_ALWAYS;
  case RenderState::ZTestMode::Less:
    return VK_COMPARE_OP_LESS;
  case RenderState::ZTestMode::LEqual:
    return VK_COMPARE_OP_LESS_OR_EQUAL;
  case RenderState::ZTestMode::Always:
    return VK_COMPARE_OP_ALWAYS;
  }
  return VK_COMPARE_OP_ALWAYS;
}

}

// Takes two programs, or four with tessellation, in pipeline order; the count alone selects which
// order is expected. Bad input is reported here by exception, before a driver pipeline is
// attempted.
VRenderPipeline::VRenderPipeline(VDevice& dev, Topology topology, const RenderState& state,
                                 std::vector<std::shared_ptr<VShader>> st)
  : dev(dev), topology(topology), state(state), stages(std::move(st)) {
  static constexpr SpirvReflection::Stage two[]  = {SpirvReflection::Stage::Vertex, SpirvReflection::Stage::Fragment};
  static constexpr SpirvReflection::Stage four[] = {SpirvReflection::Stage::Vertex, SpirvReflection::Stage::TessControl,
                                                    SpirvReflection::Stage::TessEvaluation,
                                                    SpirvReflection::Stage::Fragment};
  const SpirvReflection::Stage*           expect = stages.size() == 4 ? four : two;
  std::vector<const VShader*>             raw;
  for(size_t i = 0; i < stages.size(); ++i) {
    if(stages[i] == nullptr)
      throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument), "render pipeline with an empty shader");
    if(stages[i]->refl.stage != expect[i])
      badModule(std::string("expected a ") + stageName(expect[i]) + " program, got a " +
                stageName(stages[i]->refl.stage) + " program");
    raw.push_back(stages[i].get());
  }
  // The vertex record is laid out from the inputs alone (see create), which only works when they
  // are its leading fields: a location left out would shift every later one.
  const auto& inputs = stages[0]->refl.vertexInputs;
  // This relies on the inputs being sorted by location. Locations 0, 1, 2 pass; with 0, 2 the loop
  // stops at i = 1 and reports location 1 as not declared.
  for(size_t i = 0; i < inputs.size(); ++i)
    if(inputs[i].location != i)
      badModule("vertex input location " + std::to_string(i) +
                " is not declared, so the offsets of the later ones are unknown");
  if(stages.size() == 4 && !dev.props.tessellationShader)
    throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument), "the device has no tessellation");
  layout = std::make_shared<VPipelineLayout>(dev, raw);
  // Counted after the last step that can throw: a constructor that throws gets no destructor call,
  // so an earlier increment would never be taken back.
  ++dev.liveObjects;
}

VRenderPipeline::~VRenderPipeline() {
  std::vector<VkPipeline> p;
  for(auto& v : variants)
    p.push_back(v.pipeline);
  // The destruction may run long after this object is gone, so the lambda owns the list of handles
  // and a copy of the device handle, and must not refer to members.
  dev.retire([d = dev.device, p = std::move(p)]() {
    for(auto x : p)
      vkDestroyPipeline(d, x, nullptr);
  });
  --dev.liveObjects;
}

// The lock is held through the creation, so two threads asking for the same formats cannot both
// build a pipeline; the price is that requests for variants already built wait as well. If create
// throws, nothing is stored and the next call tries again. The handle stays owned by this object,
// so callers must not destroy it.
VkPipeline VRenderPipeline::variant(const FramebufferFormats& fb) {
  std::lock_guard<std::mutex> g(lock);
  for(auto& v : variants)
    if(v.formats == fb)
      return v.pipeline;
  VkPipeline p = create(fb);
  variants.push_back({fb, p});
  dev.pipelineCount.fetch_add(1, std::memory_order_relaxed);
  return p;
}

// The create-info structures only point at one another and at the local arrays, so all of these
// must stay in scope and unresized until the driver call at the end.
VkPipeline VRenderPipeline::create(const FramebufferFormats& fb) const {
  const bool tess = stages.size() == 4;

  std::vector<VkPipelineShaderStageCreateInfo> st;
  for(auto& s : stages) {
    VkPipelineShaderStageCreateInfo i = {};
    i.sType                           = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
    i.stage                           = s->stageBit();
    i.module                          = s->module();
    // Points into the shader's reflection data, which the shared pointer in stages keeps alive.
    i.pName                           = s->refl.entryPoint.c_str();
    st.push_back(i);
  }

  // Vertex attributes are packed in location order: every vertex program of the program
  // reads the leading fields of its vertex record.
  std::vector<VkVertexInputAttributeDescription> attrs;
  // Example: inputs of 3, 2 and 4 components get the offsets 0, 12 and 20, and offset ends at 36,
  // the packed size of the fields read.
  uint32_t                                       offset = 0;
  for(auto& in : stages[0]->refl.vertexInputs) {
    attrs.push_back({in.location, 0, vkVertexFormat(in), offset});
    offset += 4 * in.components;
  }
  VkVertexInputBindingDescription vbind = {0, offset, VK_VERTEX_INPUT_RATE_VERTEX};

  VkPipelineVertexInputStateCreateInfo vi = {};
  vi.sType                                = VK_STRUCTURE_TYPE_PIPELINE_VERTEX_INPUT_STATE_CREATE_INFO;
  vi.vertexBindingDescriptionCount        = 1;
  vi.pVertexBindingDescriptions           = &vbind;
  vi.vertexAttributeDescriptionCount      = uint32_t(attrs.size());
  vi.pVertexAttributeDescriptions         = attrs.data();

  VkPipelineInputAssemblyStateCreateInfo ia = {};
  ia.sType                                  = VK_STRUCTURE_TYPE_PIPELINE_INPUT_ASSEMBLY_STATE_CREATE_INFO;
  switch(topology) {
  case Topology::Points:
    ia.topology = VK_PRIMITIVE_TOPOLOGY_POINT_LIST;
    break;
  case Topology::Lines:
    ia.topology = VK_PRIMITIVE_TOPOLOGY_LINE_LIST;
    break;
  case Topology::Triangles:
    ia.topology = VK_PRIMITIVE_TOPOLOGY_TRIANGLE_LIST;
    break;
  }
  VkPipelineTessellationStateCreateInfo ts = {};
  ts.sType                                 = VK_STRUCTURE_TYPE_PIPELINE_TESSELLATION_STATE_CREATE_INFO;
  if(tess) {
    // Tessellation stages accept only patches, so the topology chosen above is replaced and
    // survives as the patch size: 3 control points for a triangle, 2 for a line, 1 for a point.
    ia.topology           = VK_PRIMITIVE_TOPOLOGY_PATCH_LIST;
    ts.patchControlPoints = topology == Topology::Triangles ? 3 : topology == Topology::Lines ? 2 : 1;
  }

  // Only the counts are fixed here. The rectangles are dynamic state, so a new target size needs
  // no new pipeline.
  VkPipelineViewportStateCreateInfo vp = {};
  vp.sType                             = VK_STRUCTURE_TYPE_PIPELINE_VIEWPORT_STATE_CREATE_INFO;
  vp.viewportCount                     = 1;
  vp.scissorCount                      = 1;

  VkPipelineRasterizationStateCreateInfo rs = {};
  rs.sType                                  = VK_STRUCTURE_TYPE_PIPELINE_RASTERIZATION_STATE_CREATE_INFO;
  rs.polygonMode                            = VK_POLYGON_MODE_FILL;
  // Any mode other than Back draws both faces.
  rs.cullMode = state.cullFaceMode() == RenderState::CullMode::Back ? VK_CULL_MODE_BACK_BIT : VK_CULL_MODE_NONE;
  // The full-screen quad is wound clockwise in framebuffer space and is drawn with back-face culling on.
  rs.frontFace = VK_FRONT_FACE_CLOCKWISE;
  rs.lineWidth = 1.f;

  VkPipelineMultisampleStateCreateInfo ms = {};
  ms.sType                                = VK_STRUCTURE_TYPE_PIPELINE_MULTISAMPLE_STATE_CREATE_INFO;
  ms.rasterizationSamples                 = VK_SAMPLE_COUNT_1_BIT;

  // An undefined depth format means a pass without a depth attachment; test and write are then
  // off, whatever the render state asks for.
  const bool                            depth = fb.depth != VK_FORMAT_UNDEFINED;
  VkPipelineDepthStencilStateCreateInfo ds    = {};
  ds.sType                                    = VK_STRUCTURE_TYPE_PIPELINE_DEPTH_STENCIL_STATE_CREATE_INFO;
  ds.depthTestEnable  = (depth && state.zTestMode() != RenderState::ZTestMode::None) ? VK_TRUE : VK_FALSE;
  ds.depthWriteEnable = (depth && state.isZWriteEnabled()) ? VK_TRUE : VK_FALSE;
  ds.depthCompareOp   = vkCompare(state.zTestMode());

  VkPipelineColorBlendAttachmentState blend = {};
  blend.blendEnable                         = state.hasBlend() ? VK_TRUE : VK_FALSE;
  blend.srcColorBlendFactor                 = vkBlend(state.blendSource());
  blend.dstColorBlendFactor                 = vkBlend(state.blendDest());
  blend.colorBlendOp                        = vkBlendOp(state.blendOperation());
  // Alpha has factors of its own but shares the operation with colour.
  blend.srcAlphaBlendFactor                 = vkBlend(state.alphaBlendSource());
  blend.dstAlphaBlendFactor                 = vkBlend(state.alphaBlendDest());
  blend.alphaBlendOp                        = vkBlendOp(state.blendOperation());
  blend.colorWriteMask =
      VK_COLOR_COMPONENT_R_BIT | VK_COLOR_COMPONENT_G_BIT | VK_COLOR_COMPONENT_B_BIT | VK_COLOR_COMPONENT_A_BIT;
  // Every colour attachment gets the same blending. The number of entries has to equal the
  // attachment count given in the rendering info below; a depth-only pass has zero in both places.
  std::vector<VkPipelineColorBlendAttachmentState> blends(fb.colour.size(), blend);

  VkPipelineColorBlendStateCreateInfo cb = {};
  cb.sType                               = VK_STRUCTURE_TYPE_PIPELINE_COLOR_BLEND_STATE_CREATE_INFO;
  cb.attachmentCount                     = uint32_t(blends.size());
  cb.pAttachments                        = blends.data();

  // With a dynamic stride the driver ignores the one in vbind, and the recorder must supply it
  // when binding the vertex buffer. This allows records longer than the fields the program reads.
  // A state listed here has to be set in the command buffer before drawing.
  const VkDynamicState             dyn[] = {VK_DYNAMIC_STATE_VIEWPORT, VK_DYNAMIC_STATE_SCISSOR,
                                            VK_DYNAMIC_STATE_VERTEX_INPUT_BINDING_STRIDE};
  VkPipelineDynamicStateCreateInfo dy    = {};
  dy.sType                               = VK_STRUCTURE_TYPE_PIPELINE_DYNAMIC_STATE_CREATE_INFO;
  dy.dynamicStateCount                   = 3;
  dy.pDynamicStates                      = dyn;

  // Stands in for a render pass object, as dynamic rendering is used. The formats become part of
  // the pipeline and must match those of the pass it is bound in, which is why variant keeps one
  // pipeline for each set of formats.
  VkPipelineRenderingCreateInfo ri = {};
  ri.sType                         = VK_STRUCTURE_TYPE_PIPELINE_RENDERING_CREATE_INFO;
  ri.colorAttachmentCount          = uint32_t(fb.colour.size());
  ri.pColorAttachmentFormats       = fb.colour.data();
  ri.depthAttachmentFormat         = fb.depth;

  VkGraphicsPipelineCreateInfo info = {};
  info.sType                        = VK_STRUCTURE_TYPE_GRAPHICS_PIPELINE_CREATE_INFO;
  info.pNext                        = &ri;
  info.stageCount                   = uint32_t(st.size());
  info.pStages                      = st.data();
  info.pVertexInputState            = &vi;
  info.pInputAssemblyState          = &ia;
  info.pTessellationState           = tess ? &ts : nullptr;
  info.pViewportState               = &vp;
  info.pRasterizationState          = &rs;
  info.pMultisampleState            = &ms;
  info.pDepthStencilState           = &ds;
  info.pColorBlendState             = &cb;
  info.pDynamicState                = &dy;
  info.layout                       = layout->layout;

  VkPipeline p = VK_NULL_HANDLE;
  vkCheck(vkCreateGraphicsPipelines(dev.device, dev.pipelineCache, 1, &info, nullptr, &p), "vkCreateGraphicsPipelines");
  return p;
}

VComputePipeline::VComputePipeline(VDevice& dev, std::shared_ptr<VShader> cs) : dev(dev), shader(std::move(cs)) {
  if(shader == nullptr)
    throw std::system_error(make_error_code(GraphicsErrc::InvalidArgument), "compute pipeline with an empty shader");
  if(shader->refl.stage != SpirvReflection::Stage::Compute)
    badModule(std::string("expected a compute program, got a ") + stageName(shader->refl.stage) + " program");
  localSize = shader->refl.localSize;
  layout    = std::make_shared<VPipelineLayout>(dev, std::vector<const VShader*>{shader.get()});
  ++dev.liveObjects;
}

// A null handle means not built yet. Compute work does not depend on framebuffer formats, so one
// pipeline is enough. On failure Vulkan leaves the handle null and vkCheck throws, so a later call
// starts over.
VkPipeline VComputePipeline::handle() {
  std::lock_guard<std::mutex> g(lock);
  if(pipeline != VK_NULL_HANDLE)
    return pipeline;
  VkComputePipelineCreateInfo info = {};
  info.sType                       = VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO;
  info.stage.sType                 = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
  info.stage.stage                 = VK_SHADER_STAGE_COMPUTE_BIT;
  info.stage.module                = shader->module();
  info.stage.pName                 = shader->refl.entryPoint.c_str();
  info.layout                      = layout->layout;
  vkCheck(vkCreateComputePipelines(dev.device, dev.pipelineCache, 1, &info, nullptr, &pipeline),
          "vkCreateComputePipelines");
  return pipeline;
}

VComputePipeline::~VComputePipeline() {
  // A pipeline that was never asked for has no driver object, and nothing is queued for
  // destruction.
  if(pipeline != VK_NULL_HANDLE)
    dev.retire([d = dev.device, p = pipeline]() { vkDestroyPipeline(d, p, nullptr); });
  --dev.liveObjects;
}

}
