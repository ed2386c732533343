"""The build backend of pyproject.toml, in the tree so that `pip install .`
needs nothing from an index: it builds libqorondel and the shipped data with
CMake and writes the wheel (the qorondel package with the library and its
data beside it, where the library finds them) with the standard library.

The CMake build is a fresh one in a temporary folder, or an existing one
named by the config setting build-dir (pip install . -C build-dir=build) or
QORONDEL_BUILD_DIR.
"""
import base64
import hashlib
import io
import os
import re
import shutil
import subprocess
import sysconfig
import tarfile
import tempfile
import zipfile

NAME = "qorondel"
SOURCE = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = ("QORBRL.TAB", "QORUEB.TAB", "QOBEMBFC.TAB", "QOBACRO.TAB", "QOUACRO.TAB", "QORSYS.LST",
        "QORBRL.LST", "QORUEB.LST")
SUMMARY = "English braille (UEB or the British code, grade 1 or 2) from text, by libqorondel"


def _version():
    with open(os.path.join(SOURCE, "library", "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"set\(QOR_LIBRARY_VERSION ([0-9.]+)\)", f.read()).group(1)


def _tag():
    return "py3-none-" + re.sub(r"[-.]", "_", sysconfig.get_platform())


def _dist_info():
    return f"{NAME}-{_version()}.dist-info"


def _metadata():
    return (f"Metadata-Version: 2.1\nName: {NAME}\nVersion: {_version()}\nSummary: {SUMMARY}\n"
            "License: see the source\nRequires-Python: >=3.8\n")


def get_requires_for_build_wheel(config_settings=None):
    return []


def get_requires_for_build_sdist(config_settings=None):
    return []


def prepare_metadata_for_build_wheel(metadata_directory, config_settings=None):
    folder = os.path.join(metadata_directory, _dist_info())
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "METADATA"), "w", encoding="utf-8") as f:
        f.write(_metadata())
    return _dist_info()


def _cmake_build(config_settings):
    """The folder of the built library and data (a CMake build's bin/)."""
    build = (config_settings or {}).get("build-dir") or os.environ.get("QORONDEL_BUILD_DIR")
    fresh = None
    if not build:
        fresh = build = tempfile.mkdtemp(prefix="qorondel-wheel-")
        subprocess.run(["cmake", "-S", SOURCE, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
                        "-DQOR_TESTS=OFF"], check=True)
    build = os.path.abspath(build)
    jobs = str(min(8, os.cpu_count() or 1))
    subprocess.run(["cmake", "--build", build, "--target", "qorondel", "qor_data", "-j", jobs],
                   check=True)
    return os.path.join(build, "bin"), fresh


def _record_line(arcname, data):
    digest = base64.urlsafe_b64encode(hashlib.sha256(data).digest()).rstrip(b"=").decode()
    return f"{arcname},sha256={digest},{len(data)}"


def build_wheel(wheel_directory, config_settings=None, metadata_directory=None):
    bin_dir, fresh = _cmake_build(config_settings)
    try:
        files = []
        with open(os.path.join(SOURCE, "python", NAME, "__init__.py"), "rb") as f:
            files.append((f"{NAME}/__init__.py", f.read()))
        with open(os.path.realpath(os.path.join(bin_dir, "libqorondel.so.0")), "rb") as f:
            files.append((f"{NAME}/libqorondel.so.0", f.read()))
        for name in DATA:
            with open(os.path.join(bin_dir, name), "rb") as f:
                files.append((f"{NAME}/{name}", f.read()))
        info = _dist_info()
        files.append((f"{info}/METADATA", _metadata().encode()))
        files.append((f"{info}/WHEEL", (f"Wheel-Version: 1.0\nGenerator: qorondel_build\n"
                                        f"Root-Is-Purelib: false\nTag: {_tag()}\n").encode()))
        wheel = f"{NAME}-{_version()}-{_tag()}.whl"
        record = [_record_line(n, d) for n, d in files] + [f"{info}/RECORD,,"]
        with zipfile.ZipFile(os.path.join(wheel_directory, wheel), "w", zipfile.ZIP_DEFLATED) as z:
            for name, data in files:
                mode = 0o755 if name.endswith(".so.0") else 0o644
                entry = zipfile.ZipInfo(name, date_time=(2020, 1, 1, 0, 0, 0))
                entry.external_attr = (0o100000 | mode) << 16
                entry.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(entry, data)
            z.writestr(f"{info}/RECORD", "\n".join(record) + "\n")
        return wheel
    finally:
        if fresh:
            shutil.rmtree(fresh, ignore_errors=True)


def build_sdist(sdist_directory, config_settings=None):
    """The tracked source, as git lists it."""
    base = f"{NAME}-{_version()}"
    names = subprocess.run(["git", "-C", SOURCE, "ls-files", "-z"], check=True,
                           capture_output=True).stdout.decode().split("\0")
    path = os.path.join(sdist_directory, base + ".tar.gz")
    with tarfile.open(path, "w:gz", format=tarfile.PAX_FORMAT) as t:
        for name in filter(None, names):
            full = os.path.join(SOURCE, name)
            if os.path.isfile(full) or os.path.islink(full):
                t.add(full, arcname=f"{base}/{name}", recursive=False)
        meta = _metadata().encode()
        info = tarfile.TarInfo(f"{base}/PKG-INFO")
        info.size = len(meta)
        t.addfile(info, io.BytesIO(meta))
    return base + ".tar.gz"
