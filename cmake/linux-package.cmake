# The Linux package: a .deb with the program in /usr/bin, a menu entry, the pet's head as icons
# at the usual hicolor sizes, AppStream metadata, a manual page, and dependencies computed from
# the binary (dpkg-shlibdeps). `cpack` in any Linux build folder makes it (scripts/build-deb.sh
# for a release); tests/package checks it.

include(GNUInstallDirs)
set(KV_PRODUCT_NAME "Kivomi 桌面宠物")
# Dates from SOURCE_DATE_EPOCH when it is set, so that a release builds the same bytes again.
string(TIMESTAMP KV_RELEASE_DATE "%Y-%m-%d" UTC)
string(TIMESTAMP KV_RELEASE_YEAR "%Y" UTC)
string(TIMESTAMP kv_weekday "%a" UTC)
string(TIMESTAMP kv_day "%d" UTC)
string(TIMESTAMP kv_month_number "%m" UTC)
string(TIMESTAMP kv_rest "%Y %H:%M:%S" UTC)
set(kv_months Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
math(EXPR kv_month_index "${kv_month_number} - 1")
list(GET kv_months ${kv_month_index} kv_month)
set(KV_RELEASE_RFC2822 "${kv_weekday}, ${kv_day} ${kv_month} ${kv_rest} +0000")

set(kv_pkg ${CMAKE_BINARY_DIR}/package)
configure_file(app/linux/kivomi-desktop-pet.desktop.in ${kv_pkg}/${KV_APP_ID}.desktop @ONLY)
configure_file(app/linux/kivomi-desktop-pet.metainfo.xml.in ${kv_pkg}/${KV_APP_ID}.metainfo.xml @ONLY)
configure_file(app/linux/kivomi-desktop-pet.1.in ${kv_pkg}/kivomi-desktop-pet.1 @ONLY)
configure_file(app/linux/copyright.in ${kv_pkg}/copyright @ONLY)
configure_file(app/linux/changelog.in ${kv_pkg}/changelog @ONLY)

# The icons: the tray's head (40 x 40 art pixels inside its 44 x 44 picture). Where a whole
# multiple fills the size it is drawn pixel for pixel; the other sizes are that art enlarged
# eight times and then scaled down smoothly, so no art pixel is doubled and its neighbour not.
find_program(KV_CONVERT convert)
set(kv_icon_source ${CMAKE_SOURCE_DIR}/assets/tray-icon.png)
set(kv_icon_outputs)
# size:art pixels per image pixel (crisp) or size:picture size (smooth)
foreach(entry 16:s15 22:s21 24:s22 32:s30 48:c1 64:s60 128:c3 256:c6)
  string(REPLACE ":" ";" parts ${entry})
  list(GET parts 0 size)
  list(GET parts 1 how)
  string(SUBSTRING ${how} 0 1 kind)
  string(SUBSTRING ${how} 1 -1 amount)
  if(kind STREQUAL "c")
    math(EXPR percent "${amount} * 100")
    set(scaling -filter point -resize ${percent}%)
  else()
    set(scaling -filter point -resize 800% -filter box -resize ${amount}x${amount})
  endif()
  set(out ${kv_pkg}/icons/${size}x${size}/apps/${KV_APP_ID}.png)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${kv_pkg}/icons/${size}x${size}/apps
    COMMAND ${KV_CONVERT} ${kv_icon_source} -trim +repage ${scaling} -background none -gravity center
      -extent ${size}x${size} -strip -define png:exclude-chunks=date,time PNG32:${out}
    DEPENDS ${kv_icon_source} VERBATIM)
  list(APPEND kv_icon_outputs ${out})
  install(FILES ${out} DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/${size}x${size}/apps)
endforeach()
# Compressed as Debian wants them, without a time stamp.
add_custom_command(OUTPUT ${kv_pkg}/kivomi-desktop-pet.1.gz ${kv_pkg}/changelog.gz
  COMMAND gzip -9nkf ${kv_pkg}/kivomi-desktop-pet.1 ${kv_pkg}/changelog
  DEPENDS ${kv_pkg}/kivomi-desktop-pet.1 ${kv_pkg}/changelog VERBATIM)
if(KV_CONVERT)
  add_custom_target(kv_linux_package_files ALL DEPENDS ${kv_icon_outputs}
    ${kv_pkg}/kivomi-desktop-pet.1.gz ${kv_pkg}/changelog.gz)
else()
  message(STATUS "ImageMagick's convert is missing: no Linux package icons (cpack will fail)")
  add_custom_target(kv_linux_package_files ALL DEPENDS ${kv_pkg}/kivomi-desktop-pet.1.gz
    ${kv_pkg}/changelog.gz)
endif()

set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ
  GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
install(TARGETS kivomi-desktop-pet RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# Relocations resolved at start and then read-only, as Debian builds its own programs.
target_link_options(kivomi-desktop-pet PRIVATE -Wl,-z,now)
install(FILES ${kv_pkg}/${KV_APP_ID}.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${kv_pkg}/${KV_APP_ID}.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo)
install(FILES ${kv_pkg}/kivomi-desktop-pet.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${kv_pkg}/copyright ${kv_pkg}/changelog.gz
  DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/kivomi-desktop-pet)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kivomi-desktop-pet)
set(CPACK_PACKAGE_VENDOR Kivomi)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pixel-art Shiba that lives on the desktop")
# The synopsis comes from the summary above; CPack indents these lines.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "A red pixel-art Shiba in a transparent, always-on-top window that walks along
the bottom of the screen, idles, sits, lies down, sleeps and climbs windows.
Clicks beside the pet reach the windows below it. Bound to an account with a
phone, it shows notices, chats and friends' pets. Its texts are Chinese.")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "Kivomi <support@kivomi.example>")
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${KV_SITE_ORIGIN})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# What the binary loads without linking to it: Qt's X11 platform plugin; and what it needs to
# look right and keep its token: Chinese and emoji fonts, a Secret Service.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "qt6-qpa-plugins")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, fonts-noto-color-emoji, gnome-keyring | kwalletmanager | keepassxc")
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${CMAKE_SOURCE_DIR}/app/linux/prerm)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
include(CPack)
