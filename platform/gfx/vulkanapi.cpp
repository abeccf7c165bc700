/*
 * Sets up the Vulkan instance, works out which physical devices are usable and creates logical
 * devices from them. The constructor picks extensions and layers, creates the instance, installs
 * the message callback when validation is requested, and finally calls enumerate, which fills the
 * device list. That list does not change afterwards: devices copies out its properties, and
 * createDevice picks an entry from it by index or by name. The message counter is the one piece of
 * state that keeps changing, raised by the callback and read through validationMessages.
 */
#include "platform/gfx/vulkanapi.h"

#include "platform/core/errors.h"
#include "platform/core/log.h"
#include "platform/gfx/vulkan/vdevice.h"
#include "platform/gfx/vulkan/vkcheck.h"
#include "platform/gfx/vulkan/vtexture.h"

#include <vulkan/vulkan.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <string>

namespace Tempest {

namespace {

constexpr const char* ValidationLayer = "VK_LAYER_KHRONOS_validation";

DeviceType deviceType(VkPhysicalDeviceType t) {
  switch(t) {
  case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU:
    return DeviceType::Discrete;
  case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU:
    return DeviceType::Integrated;
  case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU:
    return DeviceType::Virtual;
  case VK_PHYSICAL_DEVICE_TYPE_CPU:
    return DeviceType::Cpu;
  default:
    return DeviceType::Unknown;
  }
}

bool hasExtension(const std::vector<VkExtensionProperties>& list, const char* name) {
  for(auto& e : list)
    if(std::strcmp(e.extensionName, name) == 0)
      return true;
  return false;
}

}

// Owns the instance and the messenger, so it cannot be copied: two owners would destroy the same
// handles twice. It lives on the heap behind a unique_ptr, which keeps its address fixed for the
// callback that holds a raw pointer to it.
struct VulkanApi::Impl {
    struct Physical {
        VkPhysicalDevice handle = VK_NULL_HANDLE;
        Props            props;
    };

    VkInstance               instance  = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    // Atomic because Vulkan runs the callback on whichever thread made the offending call, while
    // another thread may be reading the count.
    std::atomic<uint32_t>    messages{0};
    // In the order the driver reported the devices, with unusable ones left out. createDevice
    // relies on devices returning the same order.
    std::vector<Physical>    physical;

    Impl()                       = default;
    Impl(const Impl&)            = delete;
    Impl& operator=(const Impl&) = delete;
    // Also runs when the API's construction fails after the instance was made.
    ~Impl();

    static VKAPI_ATTR VkBool32 VKAPI_CALL onMessage(VkDebugUtilsMessageSeverityFlagBitsEXT      severity,
                                                    VkDebugUtilsMessageTypeFlagsEXT             type,
                                                    const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
      auto* self = static_cast<Impl*>(user);
      // General messages are logged but not counted; only validation and performance messages
      // raise the counter.
      if(type & (VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT))
        ++self->messages;
      // The messenger subscribes to warnings and errors alone, so a message without the error bit
      // is a warning.
      const char* sev = (severity & VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT) ? "error" : "warning";
      // The log cuts messages at 255 bytes; validation messages are longer, so they go out whole too.
      Log::e("vulkan ", sev, ": ", data->pMessage ? data->pMessage : "");
      std::fprintf(stderr, "vulkan %s: %s\n", sev, data->pMessage ? data->pMessage : "");
      // VK_FALSE lets the Vulkan call that triggered the message carry on; VK_TRUE would ask the
      // layer to abort it.
      return VK_FALSE;
    }

    void         enumerate();
    static Props propsOf(VkPhysicalDevice pd, const VkPhysicalDeviceProperties& p, const VkPhysicalDeviceFeatures& f);
};

VulkanApi::VulkanApi(uint32_t flags) : impl(std::make_unique<Impl>()) {
  const bool validation = (flags & Validation) != 0;

  uint32_t n = 0;
  Detail::vkCheckList(vkEnumerateInstanceExtensionProperties(nullptr, &n, nullptr),
                      "vkEnumerateInstanceExtensionProperties");
  std::vector<VkExtensionProperties> available(n);
  Detail::vkCheckList(vkEnumerateInstanceExtensionProperties(nullptr, &n, available.data()),
                      "vkEnumerateInstanceExtensionProperties");
  // The second call writes back how many entries it filled. That can be fewer than the first call
  // announced, so the blank tail is cut off.
  available.resize(n);

  // Surface extensions are enabled whenever present: the window creates its surface on this instance.
  std::vector<const char*> extensions;
  for(const char* e : {"VK_KHR_surface", "VK_KHR_xlib_surface", "VK_KHR_xcb_surface", "VK_KHR_wayland_surface"})
    if(hasExtension(available, e))
      extensions.push_back(e);

  std::vector<const char*> layers;
  // The layer is looked up first so that its absence gives an error naming it, rather than a bare
  // failure from vkCreateInstance.
  if(validation) {
    uint32_t ln = 0;
    Detail::vkCheckList(vkEnumerateInstanceLayerProperties(&ln, nullptr), "vkEnumerateInstanceLayerProperties");
    std::vector<VkLayerProperties> lp(ln);
    Detail::vkCheckList(vkEnumerateInstanceLayerProperties(&ln, lp.data()), "vkEnumerateInstanceLayerProperties");
    lp.resize(ln);
    bool found = false;
    for(auto& l : lp)
      found = found || std::strcmp(l.layerName, ValidationLayer) == 0;
    if(!found)
      throw std::system_error(make_error_code(GraphicsErrc::NoDevice),
                              std::string("the Vulkan validation layer is not installed: ") + ValidationLayer);
    layers.push_back(ValidationLayer);
    // Added without a search in the available list, because that list was queried without a layer
    // name and need not include extensions which the layer itself provides.
    extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
  }

  VkApplicationInfo app  = {};
  app.sType              = VK_STRUCTURE_TYPE_APPLICATION_INFO;
  app.pApplicationName   = "Zorva Materials";
  app.applicationVersion = VK_MAKE_VERSION(0, 18, 0);
  app.pEngineName        = "Tempest";
  // The highest version the program will use; enumerate skips devices below this same version.
  app.apiVersion         = VK_API_VERSION_1_3;

  VkDebugUtilsMessengerCreateInfoEXT dbg = {};
  dbg.sType                              = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
  dbg.messageSeverity = VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
  dbg.messageType     = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                    VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
  dbg.pfnUserCallback = &Impl::onMessage;
  // A raw pointer, valid for as long as messages can arrive: the destructor of Impl removes the
  // messenger and the instance before the memory is released.
  dbg.pUserData       = impl.get();

  VkInstanceCreateInfo info    = {};
  info.sType                   = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
  info.pNext                   = validation ? &dbg : nullptr; // also covers instance creation itself
  info.pApplicationInfo        = &app;
  info.enabledLayerCount       = uint32_t(layers.size());
  info.ppEnabledLayerNames     = layers.data();
  info.enabledExtensionCount   = uint32_t(extensions.size());
  info.ppEnabledExtensionNames = extensions.data();
  Detail::vkCheck(vkCreateInstance(&info, nullptr, &impl->instance), "vkCreateInstance");

  if(validation) {
    // This is an extension function, so its address has to be asked from the instance. The result
    // is null when the extension is not enabled.
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(impl->instance, "vkCreateDebugUtilsMessengerEXT"));
    if(create == nullptr || create(impl->instance, &dbg, nullptr, &impl->messenger) != VK_SUCCESS)
      throw std::system_error(make_error_code(GraphicsErrc::NoDevice), "unable to install the validation callback");
  }
  impl->enumerate();
}

// Defaulted here and not in the header, because deleting the unique_ptr needs the complete Impl
// type.
VulkanApi::~VulkanApi() = default;

// The instance is still null when construction threw before vkCreateInstance, and then there is
// nothing to release. Otherwise the messenger goes first, since it is a child of the instance.
VulkanApi::Impl::~Impl() {
  if(instance == VK_NULL_HANDLE)
    return;
  if(messenger != VK_NULL_HANDLE) {
    auto destroy = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(instance, "vkDestroyDebugUtilsMessengerEXT"));
    if(destroy != nullptr)
      destroy(instance, messenger, nullptr);
  }
  vkDestroyInstance(instance, nullptr);
}

// Keeps the devices that can run this layer and drops the others silently. If none remain the list
// is empty, and the error appears only when createDevice finds nothing to choose.
void VulkanApi::Impl::enumerate() {
  uint32_t n = 0;
  Detail::vkCheckList(vkEnumeratePhysicalDevices(instance, &n, nullptr), "vkEnumeratePhysicalDevices");
  std::vector<VkPhysicalDevice> list(n);
  Detail::vkCheckList(vkEnumeratePhysicalDevices(instance, &n, list.data()), "vkEnumeratePhysicalDevices");
  list.resize(n);

  for(auto pd : list) {
    VkPhysicalDeviceProperties p = {};
    vkGetPhysicalDeviceProperties(pd, &p);
    // Must come before the feature query: the 1.3 feature structure may only be chained for a
    // device that supports 1.3.
    if(p.apiVersion < VK_API_VERSION_1_3)
      continue;

    // The structures are linked as f, f12, f13, so a single query fills all three. Each needs its
    // sType set, as that is how the driver recognises it.
    VkPhysicalDeviceVulkan13Features f13 = {};
    f13.sType                            = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_3_FEATURES;
    VkPhysicalDeviceVulkan12Features f12 = {};
    f12.sType                            = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_VULKAN_1_2_FEATURES;
    f12.pNext                            = &f13;
    VkPhysicalDeviceFeatures2 f          = {};
    f.sType                              = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
    f.pNext                              = &f12;
    vkGetPhysicalDeviceFeatures2(pd, &f);
    if(!f13.dynamicRendering || !f13.synchronization2 || !f12.timelineSemaphore)
      continue;

    physical.push_back({pd, propsOf(pd, p, f.features)});
  }
}

AbstractGraphicsApi::Props VulkanApi::Impl::propsOf(VkPhysicalDevice pd, const VkPhysicalDeviceProperties& p,
                                                    const VkPhysicalDeviceFeatures& f) {
  Props out;
  // Cuts a name that does not fit and still terminates it. createDevice compares against this
  // stored copy, so a cut name has to be requested in its cut form.
  std::snprintf(out.name, sizeof(out.name), "%s", p.deviceName);
  out.type                     = deviceType(p.deviceType);
  out.tessellationShader       = f.tessellationShader;
  out.geometryShader           = f.geometryShader;
  out.fragmentStoresAndAtomics = f.fragmentStoresAndAtomics;
  out.anisotropy               = f.samplerAnisotropy;
  out.maxAnisotropy            = p.limits.maxSamplerAnisotropy;
  out.maxTextureSize           = p.limits.maxImageDimension2D;
  out.ubo.offsetAlign          = size_t(p.limits.minUniformBufferOffsetAlignment);
  out.ubo.maxRange             = size_t(p.limits.maxUniformBufferRange);
  out.push.maxRange            = size_t(p.limits.maxPushConstantsSize);

  // Starts at 1, so the format with value 0 is never queried, and includes TextureFormatLast.
  for(uint8_t i = 1; i <= TextureFormatLast; ++i) {
    const auto         fmt = TextureFormat(i);
    VkFormatProperties fp  = {};
    vkGetPhysicalDeviceFormatProperties(pd, Detail::vkFormatOf(fmt), &fp);
    // Only optimal tiling is considered; support that exists just for linear tiling does not
    // count.
    const VkFormatFeatureFlags t = fp.optimalTilingFeatures;
    // Depth formats are recorded in depthFormats alone. The continue keeps them out of the
    // sampler, attachment and storage masks even if the device allows those uses.
    if(isDepthFormat(fmt)) {
      if(t & VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT)
        out.depthFormats |= Props::bit(fmt);
      continue;
    }
    if(t & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT)
      out.samplerFormats |= Props::bit(fmt);
    // A render target is always read back as a texture afterwards.
    if((t & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT) && (t & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT))
      out.attachFormats |= Props::bit(fmt);
    if(t & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT)
      out.storageFormats |= Props::bit(fmt);
  }
  return out;
}

std::vector<AbstractGraphicsApi::Props> VulkanApi::devices() const {
  std::vector<Props> out;
  for(auto& p : impl->physical)
    out.push_back(p.props);
  return out;
}

// The count never goes back down, and it includes messages raised while the instance was being
// created, since that step uses the same callback data.
uint32_t VulkanApi::validationMessages() const { return impl->messages.load(); }

std::unique_ptr<Detail::VDevice> VulkanApi::createDevice(const char* name) {
  const Impl::Physical* chosen = nullptr;
  // A null or empty name leaves the choice to pickDevice. Its index refers to the copy made by
  // devices, which matches the physical list entry for entry; a negative index means no choice.
  if(name == nullptr || name[0] == '\0') {
    const int i = pickDevice(devices());
    if(i >= 0)
      chosen = &impl->physical[size_t(i)];
  } else {
    // The comparison is exact and the first match wins, so of two identical cards the second
    // cannot be reached by name.
    for(auto& p : impl->physical)
      if(std::strcmp(p.props.name, name) == 0) {
        chosen = &p;
        break;
      }
  }
  if(chosen == nullptr)
    throw std::system_error(make_error_code(GraphicsErrc::NoDevice),
                            name && name[0] ? std::string("no graphics device named ") + name : "no graphics device");
  // The device is built on this object's instance, so it must be destroyed before the VulkanApi
  // is.
  auto dev = std::make_unique<Detail::VDevice>(impl->instance, chosen->handle, chosen->props);
  Log::d("device selected: ", chosen->props.name);
  return dev;
}

}
