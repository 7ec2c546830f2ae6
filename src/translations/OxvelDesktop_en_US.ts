<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>EnvironmentModel</name>
    <message>
        <source>app.oxvel.example</source>
        <translation>Oxvelone US</translation>
    </message>
    <message>
        <source>us2.oxvel.example</source>
        <translation>Oxvelone US2</translation>
    </message>
    <message>
        <source>ca.oxvel.example</source>
        <translation>Oxvelone Canada</translation>
    </message>
    <message>
        <source>eu.oxvel.example</source>
        <translation>Oxvelone Europe</translation>
    </message>
    <message>
        <source>oc.oxvel.example</source>
        <translation>Oxvelone Asia/Pacific (Oceania)</translation>
    </message>
</context>
<context>
    <name>Login</name>
    <message>
        <source>Add custom</source>
        <translation>Add custom</translation>
    </message>
    <message>
        <source>Please enter correct domain path</source>
        <translation>Please enter correct domain path</translation>
    </message>
    <message>
        <source>Environment with this path already exists</source>
        <translation>Environment with this path already exists</translation>
    </message>
</context>
<context>
    <name>OXUserSession</name>
    <message>
        <source>Please return to the app.</source>
        <translation>Please return to the app.</translation>
    </message>
    <message>
        <source>Error occurred during authorization</source>
        <translation>Error occurred during authorization</translation>
    </message>
    <message>
        <source>Error occurred during authorization. Please try to sign in again.</source>
        <translation>Error occurred during authorization. Please try to sign in again.</translation>
    </message>
</context>
<context>
    <name>OxvelOAuthReplyHandler</name>
    <message>
        <source>Error occurred during authorization. Please try to sign in again.</source>
        <translation>Error occurred during authorization. Please try to sign in again.</translation>
    </message>
</context>
<context>
    <name>OXUserSettings</name>
    <message>
        <source>Settings not saved</source>
        <translation>Settings not saved</translation>
    </message>
    <message>
        <source>Your settings cannot be saved. Changes last until the app quits.

Make sure this file and its folder can be written:
%1</source>
        <translation>Your settings cannot be saved. Changes last until the app quits.

Make sure this file and its folder can be written:
%1</translation>
    </message>
</context>
<context>
    <name>OXRootApplication</name>
    <message>
        <source>Oxvel</source>
        <translation>Oxvel</translation>
    </message>
    <message>
        <source>About Oxvel Desktop</source>
        <translation>About Oxvel Desktop</translation>
    </message>
    <message>
        <source>Check for Updates</source>
        <translation>Check for Updates</translation>
    </message>
    <message>
        <source>Open Oxvel Desktop</source>
        <translation>Open Oxvel Desktop</translation>
    </message>
    <message>
        <source>Open Oxvel Dashboard</source>
        <translation>Open Oxvel Dashboard</translation>
    </message>
    <message>
        <source>Sign Out</source>
        <translation>Sign Out</translation>
    </message>
    <message>
        <source>Quit Oxvel Desktop</source>
        <translation>Quit Oxvel Desktop</translation>
    </message>
</context>
<context>
    <name>LoginWindow</name>
    <message>
        <source>Authorization</source>
        <translation>Authorization</translation>
    </message>
    <message>
        <source>Sign In</source>
        <translation>Sign In</translation>
    </message>
</context>
<context>
    <name>AddCustomEnvWindow</name>
    <message>
        <source>Add custom environment</source>
        <translation>Add custom environment</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>Add</translation>
    </message>
</context>
<context>
    <name>AboutPopup</name>
    <message>
        <source>App Version</source>
        <translation>App Version</translation>
    </message>
</context>
<context>
    <name>Dashboard</name>
    <message>
        <source>WINDOWS_SERVER</source>
        <translation>Windows Server</translation>
    </message>
    <message>
        <source>WINDOWS_WORKSTATION</source>
        <translation>Windows Workstation</translation>
    </message>
    <message>
        <source>WINDOWS_DESKTOP</source>
        <translation>Windows Desktop</translation>
    </message>
    <message>
        <source>WINDOWS_LAPTOP</source>
        <translation>Windows Laptop</translation>
    </message>
    <message>
        <source>LINUX_SERVER</source>
        <translation>Linux Server</translation>
    </message>
    <message>
        <source>LINUX_WORKSTATION</source>
        <translation>Linux Workstation</translation>
    </message>
    <message>
        <source>LINUX_DESKTOP</source>
        <translation>Linux Desktop</translation>
    </message>
    <message>
        <source>LINUX_LAPTOP</source>
        <translation>Linux Laptop</translation>
    </message>
    <message>
        <source>CLOUD_MONITOR_TARGET</source>
        <translation>Cloud Monitor Target</translation>
    </message>
    <message>
        <source>MAC</source>
        <translation>Mac</translation>
    </message>
    <message>
        <source>MAC_SERVER</source>
        <translation>Mac Server</translation>
    </message>
    <message>
        <source>MAC_DESKTOP</source>
        <translation>Mac Desktop</translation>
    </message>
    <message>
        <source>MAC_LAPTOP</source>
        <translation>Mac Laptop</translation>
    </message>
    <message>
        <source>VMWARE_VM_HOST</source>
        <translation>VMware Host</translation>
    </message>
    <message>
        <source>VMWARE_VM_GUEST</source>
        <translation>VMware Virtual Machine</translation>
    </message>
    <message>
        <source>NMS_SERVER</source>
        <translation>NMS Server</translation>
    </message>
    <message>
        <source>NMS_SWITCH</source>
        <translation>NMS Switch</translation>
    </message>
    <message>
        <source>NMS_ROUTER</source>
        <translation>NMS Router</translation>
    </message>
    <message>
        <source>NMS_FIREWALL</source>
        <translation>NMS Firewall</translation>
    </message>
    <message>
        <source>NMS_PRIVATE_NETWORK_GATEWAY</source>
        <translation>NMS Private network gateway</translation>
    </message>
    <message>
        <source>NMS_PRINTER</source>
        <translation>NMS Printer</translation>
    </message>
    <message>
        <source>NMS_SCANNER</source>
        <translation>NMS Scanner</translation>
    </message>
    <message>
        <source>NMS_DIAL_MANAGER</source>
        <translation>NMS Dial manager</translation>
    </message>
    <message>
        <source>NMS_WAP</source>
        <translation>NMS WAP</translation>
    </message>
    <message>
        <source>NMS_IPSLA</source>
        <translation>NMS IPSLA</translation>
    </message>
    <message>
        <source>NMS_COMPUTER</source>
        <translation>NMS Computer</translation>
    </message>
    <message>
        <source>NMS_VM_HOST</source>
        <translation>NMS VM Host</translation>
    </message>
    <message>
        <source>NMS_APPLIANCE</source>
        <translation>NMS Appliance</translation>
    </message>
    <message>
        <source>NMS_OTHER</source>
        <translation>NMS Other</translation>
    </message>
    <message>
        <source>NMS_PHONE</source>
        <translation>NMS Phone</translation>
    </message>
    <message>
        <source>NMS_VIRTUAL_MACHINE</source>
        <translation>NMS Virtual machine</translation>
    </message>
    <message>
        <source>NMS_NETWORK_MANAGEMENT_AGENT</source>
        <translation>NMS Network management agent</translation>
    </message>
    <message>
        <source>name</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>systemName</source>
        <translation>System Name</translation>
    </message>
    <message>
        <source>biosSerialNumber</source>
        <translation>Bios Serial Number</translation>
    </message>
    <message>
        <source>lastLoggedOnUser</source>
        <translation>Last logged on user</translation>
    </message>
    <message>
        <source>serialNumber</source>
        <translation>Serial Number</translation>
    </message>
    <message>
        <source>friendlyName</source>
        <translation>Friendly Name</translation>
    </message>
    <message>
        <source>ipAddress</source>
        <translation>IP Address</translation>
    </message>
    <message>
        <source>dnsName</source>
        <translation>DNS Name</translation>
    </message>
    <message>
        <source>macAddress</source>
        <translation>MAC Address</translation>
    </message>
    <message>
        <source>publicIp</source>
        <translation>Public IP</translation>
    </message>
    <message>
        <source>privateIp</source>
        <translation>Private IP</translation>
    </message>
    <message>
        <source>Empty name</source>
        <translation>Empty name</translation>
    </message>
    <message>
        <source>Bios Serial Number</source>
        <translation>Bios Serial Number</translation>
    </message>
    <message>
        <source>Public IP</source>
        <translation>Public IP</translation>
    </message>
    <message>
        <source>IP Addresses</source>
        <translation>IP Addresses</translation>
    </message>
    <message>
        <source>MAC Addresses</source>
        <translation>MAC Addresses</translation>
    </message>
    <message>
        <source>OS</source>
        <translation>OS</translation>
    </message>
    <message>
        <source>OS Build Number</source>
        <translation>OS Build Number</translation>
    </message>
    <message>
        <source>OS Release ID</source>
        <translation>OS Release ID</translation>
    </message>
    <message>
        <source>Last login by</source>
        <translation>Last login by</translation>
    </message>
    <message>
        <source>No devices</source>
        <translation>No devices</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
</context>
<context>
    <name>OrganizationList</name>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
</context>
<context>
    <name>RdpWindow</name>
    <message>
        <source>SR_RDP_ACCESS</source>
        <translation>Default RDP access credential</translation>
    </message>
    <message>
        <source>SR_MAC_SCRIPT</source>
        <translation>Preferred Mac Credential</translation>
    </message>
    <message>
        <source>SR_LINUX_SCRIPT</source>
        <translation>Preferred Linux Credential</translation>
    </message>
    <message>
        <source>SR_LOCAL_ADMINISTRATOR</source>
        <translation>Preferred Windows Local Admin</translation>
    </message>
    <message>
        <source>SR_DOMAIN_ADMINISTRATOR</source>
        <translation>Preferred Windows Domain Admin</translation>
    </message>
    <message>
        <source>SR_WINDOWS_OS_PATCHING</source>
        <translation>Windows OS Patching Preferred Credential</translation>
    </message>
    <message>
        <source>SR_WINDOWS_THIRD_PARTY_PATCHING</source>
        <translation>Windows 3rd Party Patching Preferred Credential</translation>
    </message>
</context>
</TS>
