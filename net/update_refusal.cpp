#include "update_refusal.h"

#include "runtime/text.h"

#include <string_view>
#include <utility>

namespace net {
namespace {

// One text for each reason, so that the parent is never told the wrong one. Every way a
// signature can fail reads alike: the file that would run was not the checked one.
constexpr std::pair<UpdateRefusal, std::string_view> messages[] = {
    {UpdateRefusal::NoTrustedSigner, "升级文件没有通过发布者签名的校验，未安装"},
    {UpdateRefusal::BadSignature, "升级文件没有通过发布者签名的校验，未安装"},
    {UpdateRefusal::Swapped, "升级文件没有通过发布者签名的校验，未安装"},
    {UpdateRefusal::NotNewer, "升级文件的版本不比当前版本新，未安装"},
    {UpdateRefusal::UnknownOwnVersion, "无法读出当前程序的版本，未安装"},
    {UpdateRefusal::NoProgram, "升级包中没有找到程序"},
    {UpdateRefusal::DamagedArchive, "解压错误"},
    {UpdateRefusal::TooLarge, "升级包过大，未安装"},
    {UpdateRefusal::CannotInstall, "升级文件无法写入程序目录"},
    {UpdateRefusal::CannotStart, "升级文件无法启动"},
};

} // namespace

std::string update_refusal_message(UpdateRefusal refusal) {
    for (const auto& [reason, text] : messages)
        if (reason == refusal)
            return rt::utf8_to_gbk(text);
    return {};
}

} // namespace net
