#!/usr/bin/env python3
"""The Windows packages of one build: the zip, its debug zip and the MSI.

Both architectures: the zip holds the program folder of program_folder.txt under one top folder,
its texts with Windows line ends, its programs stripped and linked to their debug files, which the
debug zip holds; the MSI holds the same files for Program Files of its architecture, with the
Start menu shortcut, the version record's version and the upgrade of older and equal versions.
With --wine (x86_64; nothing 32-bit runs here) the MSI is installed under wine64 in a Wine prefix
of the build directory: the files, the shortcut and the "Apps & features" entry are there, the
installed program shows its dialog and loads a Quorvellin.DLL put beside it, an MSI of a newer
version replaces it, and removing that leaves nothing behind. Exits 0 when every check passed.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import zipfile

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "e2e"))
from program_e2e import Driver, Failure, Xvfb, check, wine_path  # noqa: E402

TEXTS = (".txt", ".md", ".h", ".c", ".def")
BINARIES = (".exe", ".dll")
SERVICES_KEY = r"HKLM\SYSTEM\CurrentControlSet\Services"
EVENT_SOURCE_KEY = SERVICES_KEY + r"\EventLog\Application\Quorvellin relay"
UNINSTALL_KEY = r"HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall"
# What the Windows package's help page and README.txt tell a Windows user, and the Linux words they
# leave out (the texts hold both, marked; the build keeps Windows').
WINDOWS_WORDS = ("Device Manager", "mode COM3: baud=9600 parity=n data=8 stop=1", "netstat -ano",
                 "another program holds it or access is denied", "10048", "10013",
                 "Quorvellin.DLL")
LINUX_WORDS = ("stty", "adduser", "dosdevices", "ss -ulpn", "/dev/", "sudo", "<!--linux",
               "<!--windows", "<!--/")
# The first window of a fresh prefix waits while Wine sets up its fonts.
FIRST_WINDOW_MS = 120000


def expected_files(listing):
    with open(listing) as f:
        return sorted(line.strip() for line in f if line.strip() and not line.startswith("#"))


def run(command, **kwargs):
    return subprocess.run(command, check=True, capture_output=True, text=True, **kwargs).stdout


def sections(objdump, path):
    """The section names of a PE file."""
    names = set()
    for line in run([objdump, "-h", path]).splitlines():
        fields = line.split()
        if len(fields) > 2 and fields[0].isdigit():
            names.add(fields[1])
    return names


def check_zip(args, files, version):
    name = os.path.basename(args.zip)[:-len(".zip")]
    with zipfile.ZipFile(args.zip) as z:
        entries = sorted(n[len(name) + 1:] for n in z.namelist()
                         if n.startswith(name + "/") and not n.endswith("/"))
        check(all(n.startswith(name + "/") for n in z.namelist()),
              "everything under the top folder %s" % name)
        check(entries == files, "the zip holds %s" % entries)
        for text in (f for f in files if f.endswith(TEXTS)):
            data = z.read(name + "/" + text)
            check(data.count(b"\n") == data.count(b"\r\n") > 0, "%s has Windows line ends" % text)
        readme = z.read(name + "/README.txt").decode()
        check("Quorvellin.DLL" in readme and "administrators" in readme,
              "README.txt explains the converter's place")
        for text in ("README.txt", "Quorvellin.html"):
            words = z.read(name + "/" + text).decode()
            for said in WINDOWS_WORDS:
                check(said in words, "%s says %r" % (text, said))
            for said in LINUX_WORDS:
                check(said not in words, "%s does not say %r" % (text, said))
        unpacked = tempfile.mkdtemp(prefix="qv-zip-")
        try:
            z.extractall(unpacked)
            with zipfile.ZipFile(args.debug_zip) as d:
                d.extractall(unpacked)
                debug_files = sorted(os.path.basename(n) for n in d.namelist()
                                     if n.endswith(".debug"))
            binaries = [f for f in files if f.endswith(BINARIES)]
            check(debug_files == sorted(os.path.basename(b) + ".debug" for b in binaries),
                  "the debug zip holds %s" % debug_files)
            for binary in binaries:
                names = sections(args.objdump, os.path.join(unpacked, name, binary))
                check(not any(s.startswith(".debug") for s in names), "%s is stripped" % binary)
                check(".gnu_debuglink" in names, "%s links its debug file" % binary)
            debug = sections(args.objdump, os.path.join(unpacked, name + "-debug",
                                                        "Quorvellin.exe.debug"))
            check(".debug_info" in debug, "Quorvellin.exe.debug holds the debug information")
        finally:
            shutil.rmtree(unpacked)
    print("passed: the zip and the debug zip of version %s" % version)


def msi_table(msi, table):
    """The rows of an MSI table as dictionaries by column name (after the names, the column
    types and the table's keys)."""
    lines = run(["msiinfo", "export", msi, table]).splitlines()
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def msi_property(msi, name):
    return {row["Property"]: row["Value"] for row in msi_table(msi, "Property")}.get(name)


def check_msi(args, files, version):
    program_files = "ProgramFiles64Folder" if args.arch == "x86_64" else "ProgramFilesFolder"
    summary = run(["msiinfo", "suminfo", args.msi])
    template = "x64;1033" if args.arch == "x86_64" else "Intel;1033"
    check("Template: %s" % template in summary, "the MSI is for %s" % template)
    # Paths in the program's folder; msiextract names the folder above it only for the 32-bit
    # Program Files.
    listed = sorted(line.strip().split("Quorvellin/", 1)[-1]
                    for line in run(["msiextract", "--list", args.msi]).splitlines()
                    if line.strip())
    # ... and the relay's configuration in %ProgramData%\Quorvellin.
    check(listed == sorted(files + ["relay.conf"]), "the MSI holds %s" % listed)
    folders = {row["Directory"]: row for row in msi_table(args.msi, "Directory")}
    check(folders["INSTALLDIR"]["Directory_Parent"] == program_files and
          folders["INSTALLDIR"]["DefaultDir"] == "Quorvellin",
          "the MSI installs into %s\\Quorvellin" % program_files)
    properties = {row["Property"]: row["Value"] for row in msi_table(args.msi, "Property")}
    check(properties.get("ProductVersion") == version, "the MSI's version is %s" % version)
    check(properties.get("ALLUSERS") == "1", "the MSI installs for every user")
    check(properties.get("ARPPRODUCTICON") == "Quorvellin.ico", "Apps & features shows the icon")
    with zipfile.ZipFile(args.zip) as z:
        kilobytes = (sum(entry.file_size for entry in z.infolist()) + 1023) // 1024
    check(properties.get("ARPSIZE") == str(kilobytes),
          "Apps & features shows the folder's %d KB: %s" % (kilobytes, properties.get("ARPSIZE")))
    check(properties.get("QV_BUILD") == version.split(".")[-1],
          "the MSI keeps the version's fourth number: %s" % properties.get("QV_BUILD"))
    shortcuts = msi_table(args.msi, "Shortcut")
    check(sorted((s["Directory_"], s["Name"], s["Target"], s["Icon_"]) for s in shortcuts) ==
          [("ProgramMenuFolder", "Quorvellin", "[#Quorvellin.exe]", "Quorvellin.ico"),
           ("ProgramMenuFolder", "Quorvellin help", "[#Quorvellin.html]", "")],
          "the Start menu shortcuts: %s" % shortcuts)
    upgrades = {row["ActionProperty"]: row for row in msi_table(args.msi, "Upgrade")}
    older = upgrades.get("WIX_UPGRADE_DETECTED", {})
    # 0x200: the maximum, this version, is included.
    check(older.get("VersionMax") == version and int(older.get("Attributes", "0")) & 0x200,
          "the MSI replaces older and equal versions: %s" % older)
    check_msi_relay(args.msi, folders)
    print("passed: the MSI's contents for %s" % program_files)


def check_msi_relay(msi, folders):
    """The relay's parts of the MSI: its configuration folder in %ProgramData%, which only
    administrators and SYSTEM may change, a logs folder the service's account may write, and the
    service of the README's steps stopped and removed with the package."""
    check(folders["RelayConfigFolder"]["Directory_Parent"] == "CommonAppDataFolder" and
          folders["RelayConfigFolder"]["DefaultDir"] == "Quorvellin" and
          folders["RelayLogFolder"]["Directory_Parent"] == "RelayConfigFolder",
          "the relay's folders are %%ProgramData%%\\Quorvellin and its logs: %s" % folders)
    files = {row["File"]: row for row in msi_table(msi, "File")}
    check(files.get("relay.conf", {}).get("Component_") == "RelayConfig",
          "relay.conf is the configuration's component")
    controls = [(c["Name"], int(c["Event"])) for c in msi_table(msi, "ServiceControl")]
    # 0x02: stopped on install, 0x20: on uninstall; never removed by the table, which would
    # remove it on an upgrade too.
    check(controls == [("QuorvellinRelay-main", 0x02 | 0x20)],
          "installing and uninstalling stop QuorvellinRelay-main: %s" % controls)
    actions = {a["Action"]: a for a in msi_table(msi, "CustomAction")}
    removal = actions.get("RemoveRelayService", {})
    check(removal.get("Type") == "3170" and
          removal.get("Target") == '"[INSTALLDIR]quorvellin-relay.exe" --uninstall-service main',
          "uninstalling runs the relay's --uninstall-service main: %s" % removal)
    sequence = {a["Action"]: a for a in msi_table(msi, "InstallExecuteSequence")}
    step = sequence.get("RemoveRelayService", {})
    check(step.get("Condition") == 'REMOVE~="ALL" AND NOT UPGRADINGPRODUCTCODE' and
          int(sequence["StopServices"]["Sequence"]) < int(step.get("Sequence", 0)) <
          int(sequence["RemoveFiles"]["Sequence"]),
          "the service is removed after it stopped, on uninstalling only: %s" % step)
    locks = {row["LockObject"]: row["SDDLText"] for row in msi_table(msi, "MsiLockPermissionsEx")}
    full = ("FA;;;SY", "FA;;;BA")
    for lock, writer in (("RelayConfigFolder", None), ("relay.conf", None),
                         ("RelayLogFolder", "0x1301bf;;;LS")):
        sddl = locks.get(lock, "")
        aces = [a.rstrip(")").split(";", 2)[2] for a in sddl.split("(")[1:]]
        check(sddl.startswith("D:PAI") and all(f in aces for f in full) and
              all(a in full or a.startswith("0x1200a9;") or a == writer for a in aces),
              "%s: changed by administrators only (%s)" % (lock, sddl))
    print("passed: the relay's configuration and service in the MSI")


class Wine:
    """wine64 with a prefix of its own in the build directory, on a display of its own."""

    def __init__(self, wine, prefix):
        self.wine = wine
        self.prefix = prefix
        shutil.rmtree(self.prefix, ignore_errors=True)
        self.xvfb = Xvfb()
        self.env = dict(os.environ, WINEPREFIX=self.prefix, WINEDEBUG="-all",
                        DISPLAY=self.xvfb.display, WINEDLLOVERRIDES="mscoree,mshtml=")
        self.run("wineboot", "-i")
        # No window manager on this display: Wine places and frames the windows itself.
        settings = os.path.join(self.prefix, "no_window_manager.reg")
        with open(settings, "w") as f:
            f.write('REGEDIT4\n\n[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\n'
                    '"Decorated"="N"\n"Managed"="N"\n')
        self.run("reg", "import", wine_path(settings))

    def run(self, *command, tries=1):
        # A command that reads what another Wine process has just written may find it not there
        # yet: such a command is asked a few times, a second apart, before it counts as failed.
        for attempt in range(tries):
            done = subprocess.run([self.wine] + list(command), env=self.env,
                                  stdin=subprocess.DEVNULL, capture_output=True, text=True,
                                  timeout=120)
            if done.returncode == 0 or attempt == tries - 1:
                break
            time.sleep(1)
        check(done.returncode == 0, "%s ended with %d:\n%s" % (
            " ".join(command), done.returncode, done.stderr[-2000:]))
        return done.stdout

    def msiexec(self, option, msi, *properties):
        self.run("msiexec", option, wine_path(msi), *properties, "/qn")

    def refused(self, msi, log):
        """Whether msiexec refuses to install the MSI; its log goes to log."""
        done = subprocess.run([self.wine, "msiexec", "/i", wine_path(msi), "/qn", "/l*v",
                               wine_path(log)], env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, timeout=120)
        return done.returncode != 0

    def product_entries(self):
        """The "Apps & features" entries named Quorvellin, by key: their values."""
        entries = {}
        key, values = None, {}
        for line in self.run("reg", "query", UNINSTALL_KEY, "/s", tries=10).splitlines():
            if line.startswith("HKEY_"):
                key, values = line.strip(), {}
                entries[key] = values
            elif key and line.startswith("    "):
                fields = line.split(None, 2)
                values[fields[0]] = fields[2] if len(fields) > 2 else ""
        return {k: v for k, v in entries.items() if v.get("DisplayName") == "Quorvellin"}

    def has_key(self, key):
        return subprocess.run([self.wine, "reg", "query", key], env=self.env,
                              stdin=subprocess.DEVNULL, capture_output=True,
                              timeout=120).returncode == 0

    def close(self):
        subprocess.run([os.path.join(os.path.dirname(self.wine), "wineserver"), "-k"],
                       env=self.env)
        self.xvfb.close()
        shutil.rmtree(self.prefix, ignore_errors=True)


def newer_msi(msi, folder):
    """A copy of the MSI as the next version would be: one more in the version's last number, a
    product code of its own. Returns its path and version."""
    newer = os.path.join(folder, "newer.msi")
    shutil.copy(msi, newer)
    lines = run(["msiinfo", "export", newer, "Property"]).splitlines()
    version = None
    # The fourth number is kept in QV_BUILD too.
    for i, line in enumerate(lines[3:], start=3):
        name, _, value = line.partition("\t")
        if name == "ProductVersion":
            numbers = value.split(".")
            numbers[-1] = str(int(numbers[-1]) + 1)
            version = ".".join(numbers)
            lines[i] = name + "\t" + version
        elif name == "QV_BUILD":
            lines[i] = name + "\t" + str(int(value) + 1)
        elif name == "ProductCode":
            lines[i] = name + "\t{6F2A1C3E-9B7D-4E52-A8C1-3D5E7F901B24}"
    with open(os.path.join(folder, "Property.idt"), "w", newline="\r\n") as f:
        f.write("\n".join(lines) + "\n")
    run(["msibuild", "newer.msi", "-i", "Property.idt"], cwd=folder)
    return newer, version


def installed_shortcuts(prefix):
    found = []
    for root, _, names in os.walk(os.path.join(prefix, "drive_c")):
        if root.replace("\\", "/").endswith("Start Menu/Programs"):
            found += [os.path.join(root, n) for n in names if n.lower().startswith("quorvellin")]
    return found


def check_custom_folder(args, wine, files):
    """Installed into a folder given with INSTALLDIR=: the next version goes into that folder
    without being told, and a package of a lower fourth number then refuses to replace it."""
    work = tempfile.mkdtemp(prefix="qv-msi-")
    try:
        newer, newer_version = newer_msi(args.msi, work)
        custom = os.path.join(args.prefix, "drive_c", "Relays", "Quorvellin")
        default = os.path.join(args.prefix, "drive_c", "Program Files", "Quorvellin")
        wine.msiexec("/i", args.msi, "INSTALLDIR=C:\\Relays\\Quorvellin\\")
        present = lambda: sorted(
            os.path.relpath(os.path.join(r, n), custom).replace(os.sep, "/")
            for r, _, names in os.walk(custom) for n in names)
        check(present() == files, "installed into C:\\Relays\\Quorvellin: %s" % present())
        wine.msiexec("/i", newer)
        entries = wine.product_entries()
        check([e.get("DisplayVersion") for e in entries.values()] == [newer_version],
              "after the newer MSI: %s" % entries)
        check(present() == files and not os.path.exists(default),
              "the newer version went into the same folder: %s%s" % (
                  present(), " (and into %s too)" % default if os.path.exists(default) else ""))
        print("passed: the newer version upgraded the custom folder in place")

        log = os.path.join(work, "older.log")
        check(wine.refused(args.msi, log), "the older MSI refused to replace the newer one")
        with open(log, "rb") as f:
            data = f.read()
        said = data.decode("utf-16-le" if data[:2] == b"\xff\xfe" else "latin-1", "replace")
        entries = wine.product_entries()
        check([e.get("DisplayVersion") for e in entries.values()] == [newer_version],
              "after the older MSI: %s" % entries)
        check(present() == files, "the newer version's files stay: %s" % present())
        wine.msiexec("/x", newer)
        check(not os.path.exists(custom), "removed: %s is gone" % custom)
        print("passed: the older fourth number refused%s" % (
            " (\"A newer version of Quorvellin\" in its log)"
            if "A newer version of Quorvellin" in said else ""))
    finally:
        shutil.rmtree(work)


def check_relay_service_installs(wine, folder):
    """The README's steps with the installed relay and its example configuration."""
    wine.run(os.path.join(folder, "quorvellin-relay.exe"), "--install-service", "main",
             "--config", r"C:\ProgramData\Quorvellin\relay.conf")
    check(wine.has_key(SERVICES_KEY + "\\QuorvellinRelay-main"),
          "the installed relay installs the service QuorvellinRelay-main")


def check_install(args, files, version):
    started = time.monotonic()
    wine = Wine(args.wine, args.prefix)
    try:
        folder = os.path.join(args.prefix, "drive_c", "Program Files", "Quorvellin")
        wine.msiexec("/i", args.msi)
        present = sorted(os.path.relpath(os.path.join(r, n), folder).replace(os.sep, "/")
                         for r, _, names in os.walk(folder) for n in names)
        check(present == files, "installed: %s" % present)
        shortcuts = installed_shortcuts(args.prefix)
        check(sorted(os.path.basename(s) for s in shortcuts) ==
              ["Quorvellin help.lnk", "Quorvellin.lnk"], "the Start menu shortcuts: %s" % shortcuts)
        for shortcut in shortcuts:
            link = open(shortcut, "rb").read()
            target = "Program Files\\Quorvellin\\" + (
                "Quorvellin.html" if "help" in shortcut else "Quorvellin.exe")
            check(target.encode() in link or target.encode("utf-16-le") in link,
                  "%s opens %s" % (os.path.basename(shortcut), target))
        entries = wine.product_entries()
        check(len(entries) == 1, "one Apps & features entry: %s" % list(entries))
        entry = next(iter(entries.values()))
        check(entry.get("DisplayVersion") == version and
              entry.get("Publisher") == "the Quorvellin developers",
              "the Apps & features entry: %s" % entry)
        check(entry.get("DisplayIcon", "").lower() ==
              "c:\\program files\\quorvellin\\quorvellin.exe,0",
              "the Apps & features entry's icon: %s" % entry)
        # Windows keeps the size in kilobytes as EstimatedSize, Wine writes ARPSIZE as Size.
        kilobytes = msi_property(args.msi, "ARPSIZE")
        check(entry.get("EstimatedSize") == "0x%x" % int(kilobytes) or
              entry.get("Size") == kilobytes, "the Apps & features entry's size: %s" % entry)
        config = os.path.join(args.prefix, "drive_c", "ProgramData", "Quorvellin", "relay.conf")
        with open(config, "rb") as installed, open(os.path.join(folder, "relay-example.conf"),
                                                   "rb") as example:
            check(installed.read() == example.read(),
                  "the relay's example configuration is in %ProgramData%\\Quorvellin")
        source = wine.run("reg", "query", EVENT_SOURCE_KEY, "/v", "EventMessageFile", tries=10)
        check("Program Files\\Quorvellin\\quorvellin-relay.exe" in source,
              "the event log's source names the installed relay: %s" % source)
        print("passed: installed")

        # The installed program with an example converter beside it, as an administrator puts it.
        shutil.copy(os.path.join(folder, "sdk", "examples", "crlf.dll"),
                    os.path.join(folder, "Quorvellin.DLL"))
        program = subprocess.Popen([args.wine, os.path.join(folder, "Quorvellin.exe")],
                                   env=wine.env, cwd=args.prefix, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        driver = Driver(args.wine, wine.env, args.driver)
        try:
            driver.ask("main %d" % FIRST_WINDOW_MS)
            check(driver.ask("get 1004") == "Press 'Start Loop'", "the dialog is shown")
            check(driver.ask("get 1007") == "In use", "the converter beside it is loaded")
            driver.ask("click 1")
            program.wait(timeout=30)
            driver.close()
        finally:
            for process in (program, driver.process):
                if process.poll() is None:
                    process.kill()
                    process.wait()
        print("passed: the installed program runs with its converter")

        # The next version replaces this one: one entry, the new version.
        work = tempfile.mkdtemp(prefix="qv-msi-")
        try:
            newer, newer_version = newer_msi(args.msi, work)
            wine.msiexec("/i", newer)
            # Wine removes the older version without UPGRADINGPRODUCTCODE, as Windows sets it, so
            # that the removal's custom action would run: the service is made after the upgrade.
            check_relay_service_installs(wine, folder)
            entries = wine.product_entries()
            check([e.get("DisplayVersion") for e in entries.values()] == [newer_version],
                  "after the newer MSI: %s" % entries)
            check(os.path.exists(os.path.join(folder, "Quorvellin.DLL")),
                  "the converter stays through the upgrade")
            os.remove(os.path.join(folder, "Quorvellin.DLL"))
            wine.msiexec("/x", newer)
        finally:
            shutil.rmtree(work)
        check(not os.path.exists(folder), "removed: %s is gone" % folder)
        check(installed_shortcuts(args.prefix) == [], "removed: the shortcut is gone")
        check(wine.product_entries() == {}, "removed: the Apps & features entry is gone")
        check(not os.path.exists(os.path.join(args.prefix, "drive_c", "ProgramData", "Quorvellin")),
              "removed: the relay's configuration folder is gone")
        check(not wine.has_key(SERVICES_KEY + "\\QuorvellinRelay-main"),
              "removed: the service QuorvellinRelay-main is gone")
        check(not wine.has_key(EVENT_SOURCE_KEY), "removed: the event log's source is gone")
        print("passed: replaced by a newer version, then removed")
        check_custom_folder(args, wine, files)
    finally:
        wine.close()
    print("installing took %.1f s" % (time.monotonic() - started))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--arch", required=True, choices=["x86_64", "i686"])
    parser.add_argument("--version", required=True)
    parser.add_argument("--zip", required=True)
    parser.add_argument("--debug-zip", required=True)
    parser.add_argument("--msi", required=True)
    parser.add_argument("--files", required=True, help="program_folder.txt")
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--program", required=True, help="the built program, older than packages")
    parser.add_argument("--wine")
    parser.add_argument("--driver")
    parser.add_argument("--prefix", help="the Wine prefix to make, in the build directory")
    args = parser.parse_args()
    if args.prefix:
        args.prefix = os.path.abspath(args.prefix)

    for package in (args.zip, args.debug_zip, args.msi):
        if not os.path.exists(package) or os.path.getmtime(package) < os.path.getmtime(args.program):
            print("FAILED: %s is missing or older than the program: build the target package"
                  % package)
            return 1
    files = expected_files(args.files)
    try:
        check_zip(args, files, args.version)
        check_msi(args, files, args.version)
        if args.wine:
            check_install(args, files, args.version)
    except (Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired) as failure:
        print("FAILED: %s" % failure)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
