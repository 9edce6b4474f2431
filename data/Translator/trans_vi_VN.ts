<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="vi_VN" sourcelanguage="zh_CN">
<context>
    <name>CComp_DialogFrame</name>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
</context>
<context>
    <name>CComp_ProgressDialog</name>
    <message>
        <source>please wait...</source>
        <translation>Vui lòng chờ...</translation>
    </message>
    <message>
        <source>cancel</source>
        <translation>hủy</translation>
    </message>
</context>
<context>
    <name>CComp_SimpMsgBox</name>
    <message>
        <source>取消</source>
        <translation>Hủy</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
</context>
<context>
    <name>CammerSingleton</name>
    <message>
        <source>颜色斑点</source>
        <translation>Đốm màu</translation>
    </message>
    <message>
        <source>AI缺陷</source>
        <translation>Lỗi AI</translation>
    </message>
    <message>
        <source>温度检测</source>
        <translation>Phát hiện nhiệt độ</translation>
    </message>
    <message>
        <source>最小面积</source>
        <translation>Diện tích nhỏ nhất</translation>
    </message>
    <message>
        <source>最大面积</source>
        <translation>Diện tích lớn nhất</translation>
    </message>
    <message>
        <source>最小灰度</source>
        <translation>Mức xám nhỏ nhất</translation>
    </message>
    <message>
        <source>最大灰度</source>
        <translation>Mức xám lớn nhất</translation>
    </message>
    <message>
        <source>灵敏度</source>
        <translation>Độ nhạy</translation>
    </message>
    <message>
        <source>报警面积</source>
        <translation>Diện tích báo động</translation>
    </message>
    <message>
        <source>过滤尺寸</source>
        <translation>Kích thước lọc</translation>
    </message>
    <message>
        <source>%1次检测</source>
        <translation>Kiểm tra lần %1</translation>
    </message>
    <message>
        <source>成品检测</source>
        <translation>Kiểm tra sản phẩm</translation>
    </message>
    <message>
        <source>模腔检测</source>
        <translation>Kiểm tra khuôn</translation>
    </message>
    <message>
        <source>确定要同步%1参数到%2吗？</source>
        <translation>Có chắc chắn đồng bộ tham số %1 sang %2?</translation>
    </message>
</context>
<context>
    <name>EditAutoFocusBox</name>
    <message>
        <source>缩小</source>
        <translation>Thu nhỏ</translation>
    </message>
    <message>
        <source>放大</source>
        <translation>Phóng to</translation>
    </message>
</context>
<context>
    <name>ExportDataSelectDlg</name>
    <message>
        <source>导出</source>
        <translation>Xuất</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Thoát</translation>
    </message>
    <message>
        <source>未选择要导出的文件，请重新选择</source>
        <translation>Chưa chọn tệp để xuất,
vui lòng chọn lại</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>否</source>
        <translation>Không</translation>
    </message>
    <message>
        <source>是</source>
        <translation>Có</translation>
    </message>
</context>
<context>
    <name>NumCharInput</name>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>未登录</source>
        <translation>Chưa đăng nhập</translation>
    </message>
    <message>
        <source>系统未检测到相机，请检查连线及相机！
是否确认进入系统？</source>
        <translation>Hệ thống không phát hiện camera, vui lòng kiểm tra dây nối và camera!
Xác nhận vào hệ thống?</translation>
    </message>
    <message>
        <source>系统检测相机数量增加，
是否重新启动确认变更？</source>
        <translation>Hệ thống phát hiện số camera tăng lên,
khởi động lại để xác nhận thay đổi?</translation>
    </message>
    <message>
        <source>系统检测到相机数量减少，请排查原因！
是否确认进入系统？</source>
        <translation>Hệ thống phát hiện số camera giảm, vui lòng tìm nguyên nhân!
Xác nhận vào hệ thống?</translation>
    </message>
    <message>
        <source>系统检测到当前相机已被更换，
是否重新启动进行加载？</source>
        <translation>Hệ thống phát hiện camera đã được thay,
khởi động lại để tải?</translation>
    </message>
    <message>
        <source>输入%1</source>
        <translation>Đầu vào %1</translation>
    </message>
    <message>
        <source>输出%1</source>
        <translation>Đầu ra %1</translation>
    </message>
    <message>
        <source>闭合</source>
        <translation>Đóng</translation>
    </message>
    <message>
        <source>断开</source>
        <translation>Ngắt</translation>
    </message>
    <message>
        <source>%1由%2转为%3，%2的持续时间为%4秒</source>
        <translation>%1 chuyển từ %2 sang %3, thời gian %2 kéo dài %4 giây</translation>
    </message>
</context>
<context>
    <name>Slider</name>
    <message>
        <source>+ 1</source>
        <translation>+ 1</translation>
    </message>
    <message>
        <source>- 1</source>
        <translation>- 1</translation>
    </message>
</context>
<context>
    <name>SplashFrame</name>
    <message>
        <source>程序加载中..</source>
        <translation>Đang tải chương trình..</translation>
    </message>
</context>
<context>
    <name>WarnDialog</name>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>相机等待完毕...</source>
        <translation>Chờ camera xong...</translation>
    </message>
    <message>
        <source>加载应用程序...</source>
        <translation>Tải ứng dụng...</translation>
    </message>
    <message>
        <source>配置网卡中...</source>
        <translation>Đang cấu hình card mạng...</translation>
    </message>
    <message>
        <source>等待相机开启...</source>
        <translation>Đang chờ camera khởi động...</translation>
    </message>
</context>
<context>
    <name>RiDoWizard</name>
    <message>
        <source>加载界面中...</source>
        <translation>Đang tải giao diện...</translation>
    </message>
    <message>
        <source>加载记录...</source>
        <translation>Đang tải bản ghi...</translation>
    </message>
    <message>
        <source>配置通讯</source>
        <translation>Cấu hình truyền thông</translation>
    </message>
    <message>
        <source>相机打开失败，请检查连线！</source>
        <translation>Không mở được camera, hãy kiểm tra dây nối!</translation>
    </message>
    <message>
        <source>模式: </source>
        <translation>Chế độ: </translation>
    </message>
    <message>
        <source>全部文件</source>
        <translation>Tất cả tệp</translation>
    </message>
    <message>
        <source>测试图</source>
        <translation>Ảnh thử</translation>
    </message>
    <message>
        <source>模板图</source>
        <translation>Ảnh mẫu</translation>
    </message>
    <message>
        <source>OK警报图</source>
        <translation>Ảnh cảnh báo OK</translation>
    </message>
    <message>
        <source>NG警报图</source>
        <translation>Ảnh cảnh báo NG</translation>
    </message>
    <message>
        <source>操作记录</source>
        <translation>Nhật ký thao tác</translation>
    </message>
    <message>
        <source>数据导出中</source>
        <translation>Đang xuất dữ liệu</translation>
    </message>
    <message>
        <source>生产统计导出中%1%</source>
        <translation>Đang xuất thống kê %1%</translation>
    </message>
    <message>
        <source>存图磁盘已经插入</source>
        <translation>Đã cắm đĩa lưu ảnh</translation>
    </message>
    <message>
        <source>警告：存图磁盘已拔出或是
接触不良，请确认！</source>
        <translation>Cảnh báo: đĩa lưu ảnh đã bị rút hoặc
tiếp xúc kém, hãy kiểm tra!</translation>
    </message>
    <message>
        <source>存图磁盘已拔出或是接触不良</source>
        <translation>Đĩa lưu ảnh bị rút hoặc tiếp xúc kém</translation>
    </message>
    <message>
        <source>成功登录</source>
        <translation> đã đăng nhập</translation>
    </message>
    <message>
        <source>成功登出</source>
        <translation> đã đăng xuất</translation>
    </message>
</context>
<context>
    <name>IOStatusWidget</name>
    <message>
        <source>周期 %1 秒
</source>
        <translation>Chu kỳ %1 giây
</translation>
    </message>
</context>
<context>
    <name>IndexButton</name>
    <message>
        <source>抓拍</source>
        <translation>Chụp</translation>
    </message>
    <message>
        <source>连续采集</source>
        <translation>Chụp liên tục</translation>
    </message>
    <message>
        <source>外部触发</source>
        <translation>Kích ngoài</translation>
    </message>
</context>
</TS>
