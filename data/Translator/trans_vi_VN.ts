<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="vi_VN" sourcelanguage="zh_CN">
<context>
    <name>AccountButton</name>
    <message>
        <source>切换账号</source>
        <translation>Đổi tài khoản</translation>
    </message>
    <message>
        <source>修改密码</source>
        <translation>Đổi mật khẩu</translation>
    </message>
    <message>
        <source>账号管理</source>
        <translation>Tài khoản</translation>
    </message>
    <message>
        <source>创建新账号</source>
        <translation>Tạo tài khoản</translation>
    </message>
    <message>
        <source>登出账号</source>
        <translation>Đăng xuất</translation>
    </message>
</context>
<context>
    <name>AccountFaceRecognizeDlg</name>
    <message>
        <source>使用密码</source>
        <translation>Mật khẩu</translation>
    </message>
    <message>
        <source>开始注册</source>
        <translation>Đăng ký</translation>
    </message>
    <message>
        <source>删除人脸</source>
        <translation>Xóa khuôn mặt</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Thoát</translation>
    </message>
    <message>
        <source>人脸识别</source>
        <translation>Khuôn mặt</translation>
    </message>
    <message>
        <source>注册中</source>
        <translation>Đang đăng ký</translation>
    </message>
</context>
<context>
    <name>AccountFormDlg</name>
    <message>
        <source>原密码</source>
        <translation>Mật khẩu cũ</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Mật khẩu</translation>
    </message>
    <message>
        <source>确认密码</source>
        <translation>Xác nhận</translation>
    </message>
    <message>
        <source>请输入密码！</source>
        <translation>Nhập mật khẩu!</translation>
    </message>
    <message>
        <source>密码不能为空，请输入</source>
        <translation>Mật khẩu trống, hãy nhập</translation>
    </message>
    <message>
        <source>两次输入的密码不一致，
请确认并重新输入</source>
        <translation>Hai mật khẩu không khớp,
hãy kiểm tra và nhập lại</translation>
    </message>
</context>
<context>
    <name>AccountManager</name>
    <message>
        <source>操作员</source>
        <translation>Người vận hành</translation>
    </message>
    <message>
        <source>管理员</source>
        <translation>Quản trị viên</translation>
    </message>
    <message>
        <source>初级管理员</source>
        <translation>Quản trị viên sơ cấp</translation>
    </message>
    <message>
        <source>厂家</source>
        <translation>Nhà sản xuất</translation>
    </message>
    <message>
        <source>管理员未进行人脸注册，
请管理员先通过密码登录进行注册</source>
        <translation>Quản trị viên chưa có khuôn mặt,
hãy đăng nhập bằng mật khẩu</translation>
    </message>
    <message>
        <source>该账号权限不足，请登录其他账号再进行操作</source>
        <translation>Tài khoản này không đủ quyền, hãy đăng nhập tài khoản khác</translation>
    </message>
    <message>
        <source>该账号(%1)没有此操作的权限，
请选择其他账号</source>
        <translation>Tài khoản (%1) không có quyền,
hãy chọn tài khoản khác</translation>
    </message>
    <message>
        <source>请输入厂家参数</source>
        <translation>Nhập mã nhà sản xuất</translation>
    </message>
    <message>
        <source>账号数据保存失败，
请检查存储设备</source>
        <translation>Không lưu được dữ liệu tài khoản,
hãy kiểm tra bộ nhớ</translation>
    </message>
    <message>
        <source>该账号正在删除，
修改未保存</source>
        <translation>Tài khoản này đang bị xóa,
thay đổi không được lưu</translation>
    </message>
    <message>
        <source>该账号已不存在，
修改未保存</source>
        <translation>Tài khoản này không còn tồn tại,
thay đổi không được lưu</translation>
    </message>
    <message>
        <source>该账号已经存在，
未创建</source>
        <translation>Tài khoản này đã tồn tại,
không được tạo</translation>
    </message>
    <message>
        <source>成功登录</source>
        <translation> đã đăng nhập</translation>
    </message>
    <message>
        <source>成功登出</source>
        <translation> đã đăng xuất</translation>
    </message>
    <message>
        <source>人脸识别模型缺失，
无法使用人脸登录</source>
        <translation>Thiếu mô hình khuôn mặt,
không đăng nhập được bằng mặt</translation>
    </message>
    <message>
        <source>多次识别失败，是否使用密码登录</source>
        <translation>Nhận diện thất bại nhiều lần,
đăng nhập bằng mật khẩu?</translation>
    </message>
    <message>
        <source>未识别到人脸</source>
        <translation>Không thấy khuôn mặt</translation>
    </message>
    <message>
        <source>识别到多个人脸，多余的人请退出画面</source>
        <translation>Nhiều khuôn mặt: chỉ một người trong hình</translation>
    </message>
    <message>
        <source>未识别到对应的账户</source>
        <translation>Không có tài khoản phù hợp</translation>
    </message>
    <message>
        <source>识别到账户（%1）</source>
        <translation>Đã nhận ra tài khoản (%1)</translation>
    </message>
    <message>
        <source>人脸相机通讯失败，现已重新连接</source>
        <translation>Mất kết nối máy ảnh khuôn mặt,
đã kết nối lại</translation>
    </message>
    <message>
        <source>账号文件已损坏，已另存为
%1，
账号已恢复为出厂设置！</source>
        <translation>Tệp tài khoản bị hỏng, đã lưu thành
%1,
tài khoản đã trở về cài đặt gốc!</translation>
    </message>
    <message>
        <source>账号文件被占用或无法读取，
需要登录的操作将被拒绝，
请重启设备！</source>
        <translation>Tệp tài khoản đang bị chiếm hoặc không đọc được,
các thao tác cần đăng nhập sẽ bị từ chối,
vui lòng khởi động lại thiết bị!</translation>
    </message>
</context>
<context>
    <name>AccountManagerDlg</name>
    <message>
        <source>参数设置</source>
        <translation>Thông số</translation>
    </message>
    <message>
        <source>功能设置</source>
        <translation>Chức năng</translation>
    </message>
    <message>
        <source>相机设置</source>
        <translation>Máy ảnh</translation>
    </message>
    <message>
        <source>创建新账号</source>
        <translation>Tạo tài khoản</translation>
    </message>
    <message>
        <source>账号</source>
        <translation>Tài khoản</translation>
    </message>
    <message>
        <source>角色</source>
        <translation>Vai trò</translation>
    </message>
    <message>
        <source>最后登录时间</source>
        <translation>Đăng nhập gần nhất</translation>
    </message>
    <message>
        <source>操作</source>
        <translation>Thao tác</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Thoát</translation>
    </message>
    <message>
        <source>编辑账号</source>
        <translation>Sửa</translation>
    </message>
    <message>
        <source>人脸信息</source>
        <translation>Khuôn mặt</translation>
    </message>
    <message>
        <source>删除人脸</source>
        <translation>Xóa khuôn mặt</translation>
    </message>
    <message>
        <source>权限设置</source>
        <translation>Phân quyền</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Xóa</translation>
    </message>
    <message>
        <source>未识别到相机，请切换登录方式</source>
        <translation>Không tìm thấy máy ảnh,
hãy dùng cách đăng nhập khác</translation>
    </message>
    <message>
        <source>确定要删除该账号人脸数据吗？</source>
        <translation>Xóa khuôn mặt của tài khoản này?</translation>
    </message>
    <message>
        <source>确定要删除该账号吗？</source>
        <translation>Xóa tài khoản này?</translation>
    </message>
    <message>
        <source>未识别到相机，无法设置</source>
        <translation>Không tìm thấy máy ảnh,
không thể cài đặt</translation>
    </message>
    <message>
        <source>未识别到人脸</source>
        <translation>Không thấy khuôn mặt</translation>
    </message>
    <message>
        <source>识别到多个人脸，多余的人请退出画面</source>
        <translation>Nhiều khuôn mặt: chỉ một người trong hình</translation>
    </message>
    <message>
        <source>账号名称含有不允许的字符或过长，
无法登记人脸</source>
        <translation>Tên tài khoản chứa ký tự không được phép hoặc quá dài,
không thể đăng ký khuôn mặt</translation>
    </message>
</context>
<context>
    <name>AccountParamDlg</name>
    <message>
        <source>启用人脸识别</source>
        <translation>Đăng nhập khuôn mặt</translation>
    </message>
    <message>
        <source>启用密码</source>
        <translation>Đăng nhập mật khẩu</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Hủy</translation>
    </message>
</context>
<context>
    <name>AccountPassWordDlg</name>
    <message>
        <source>请输入密码！</source>
        <translation>Nhập mật khẩu!</translation>
    </message>
    <message>
        <source>账号</source>
        <translation>Tài khoản</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Mật khẩu</translation>
    </message>
</context>
<context>
    <name>AccountStaticPasswordDlg</name>
    <message>
        <source>请输入密码！</source>
        <translation>Nhập mật khẩu!</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Mật khẩu</translation>
    </message>
    <message>
        <source>密码错误，请重新输入</source>
        <translation>Sai mật khẩu, hãy nhập lại</translation>
    </message>
</context>
<context>
    <name>AlarmWidget</name>
    <message>
        <source>自动切换模板</source>
        <translation>Tự động chuyển mẫu</translation>
    </message>
    <message>
        <source>重新检测</source>
        <translation>Kiểm tra lại</translation>
    </message>
    <message>
        <source>通过</source>
        <translation>Đạt</translation>
    </message>
    <message>
        <source>加入模板</source>
        <translation>Thêm vào mẫu</translation>
    </message>
    <message>
        <source>忽略报警点</source>
        <translation>Bỏ qua điểm báo động</translation>
    </message>
    <message>
        <source>设置保存失败！</source>
        <translation>Không lưu được cài đặt!</translation>
    </message>
</context>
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
    <name>CameraParamDlg</name>
    <message>
        <source>亮度</source>
        <translation>Độ sáng</translation>
    </message>
    <message>
        <source>增益</source>
        <translation>Độ lợi</translation>
    </message>
    <message>
        <source>清晰度</source>
        <translation>Độ nét</translation>
    </message>
    <message>
        <source>真实度</source>
        <translation>Tương phản</translation>
    </message>
    <message>
        <source>Gamma</source>
        <translation>Gamma</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Hủy</translation>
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
    <name>CammerWidget</name>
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
        <translation>Kiểm tra nhiệt độ</translation>
    </message>
    <message>
        <source>红色最小</source>
        <translation>Đỏ nhỏ nhất</translation>
    </message>
    <message>
        <source>绿色最小</source>
        <translation>Xanh lá nhỏ nhất</translation>
    </message>
    <message>
        <source>蓝色最小</source>
        <translation>Xanh dương nhỏ nhất</translation>
    </message>
    <message>
        <source>面积最小</source>
        <translation>Diện tích nhỏ nhất</translation>
    </message>
    <message>
        <source>红色最大</source>
        <translation>Đỏ lớn nhất</translation>
    </message>
    <message>
        <source>绿色最大</source>
        <translation>Xanh lá lớn nhất</translation>
    </message>
    <message>
        <source>蓝色最大</source>
        <translation>Xanh dương lớn nhất</translation>
    </message>
    <message>
        <source>面积最大</source>
        <translation>Diện tích lớn nhất</translation>
    </message>
    <message>
        <source>相似度</source>
        <translation>Độ tương tự</translation>
    </message>
    <message>
        <source>报警面积</source>
        <translation>Diện tích báo động</translation>
    </message>
    <message>
        <source>最小尺寸</source>
        <translation>Kích thước nhỏ nhất</translation>
    </message>
    <message>
        <source>缩小倍数</source>
        <translation>Tỉ lệ thu nhỏ</translation>
    </message>
    <message>
        <source>模板 设定中</source>
        <translation>Đang cài đặt mẫu</translation>
    </message>
    <message>
        <source>%1次重检中</source>
        <translation>Đang kiểm tra lại lần %1</translation>
    </message>
    <message>
        <source>等待中</source>
        <translation>Đang chờ</translation>
    </message>
    <message>
        <source>取样完</source>
        <translation>Đã lấy mẫu</translation>
    </message>
    <message>
        <source>注意：温度检测算法最多有10个顶点！</source>
        <translation>Chú ý: Vùng đo nhiệt độ có tối đa 10 đỉnh!</translation>
    </message>
    <message>
        <source>同步至
%1</source>
        <translation>Đồng bộ đến
%1</translation>
    </message>
    <message>
        <source>%1图片数 %2 / %3</source>
        <translation>Số ảnh %1 %2 / %3</translation>
    </message>
    <message>
        <source> 当前CCD连接失败,
请检查连线及相机连接!</source>
        <translation> Kết nối camera thất bại,
vui lòng kiểm tra dây nối và camera!</translation>
    </message>
    <message>
        <source>双击结束</source>
        <translation>Nhấp đúp để kết thúc</translation>
    </message>
    <message>
        <source>%1号相机 %2%3</source>
        <translation>Camera số %1 %2%3</translation>
    </message>
    <message>
        <source>颜色：</source>
        <translation>Màu: </translation>
    </message>
    <message>
        <source>总数 %1      帧率 %2</source>
        <translation>Tổng %1      FPS %2</translation>
    </message>
    <message>
        <source>同步参数</source>
        <translation>Đồng bộ tham số</translation>
    </message>
    <message>
        <source>隐藏</source>
        <translation>Ẩn</translation>
    </message>
    <message>
        <source>微调</source>
        <translation>Tinh chỉnh</translation>
    </message>
    <message>
        <source>忽略点文件保存失败：%1</source>
        <translation>Không lưu được tệp điểm bỏ qua: %1</translation>
    </message>
    <message>
        <source>模板文件保存失败：%1</source>
        <translation>Không lưu được tệp mẫu: %1</translation>
    </message>
</context>
<context>
    <name>DataExport</name>
    <message>
        <source>正在导出</source>
        <translation>Đang xuất dữ liệu</translation>
    </message>
    <message>
        <source>开始数据导出,
导出进度可在主界面右下角查看</source>
        <translation>Bắt đầu xuất dữ liệu,
tiến độ hiển thị ở góc dưới bên phải màn hình chính</translation>
    </message>
    <message>
        <source>数据导出失败：%1</source>
        <translation>Xuất dữ liệu thất bại: %1</translation>
    </message>
</context>
<context>
    <name>DateSeletDialog</name>
    <message>
        <source>时间：</source>
        <translation>Thời gian:</translation>
    </message>
    <message>
        <source>自定义</source>
        <translation>Tùy chọn</translation>
    </message>
    <message>
        <source>1天</source>
        <translation>1 ngày</translation>
    </message>
    <message>
        <source>7天</source>
        <translation>7 ngày</translation>
    </message>
    <message>
        <source>1个月</source>
        <translation>1 tháng</translation>
    </message>
    <message>
        <source>6个月</source>
        <translation>6 tháng</translation>
    </message>
    <message>
        <source>1年</source>
        <translation>1 năm</translation>
    </message>
    <message>
        <source>开始时间</source>
        <translation>Ngày bắt đầu</translation>
    </message>
    <message>
        <source>结束时间</source>
        <translation>Ngày kết thúc</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Hủy</translation>
    </message>
</context>
<context>
    <name>DrawROIWidget</name>
    <message>
        <source>警告：该次检测没有启用！</source>
        <translation>Cảnh báo: lần kiểm tra này chưa được bật!</translation>
    </message>
    <message>
        <source>结束画四边形</source>
        <translation>Kết thúc vẽ tứ giác</translation>
    </message>
    <message>
        <source>结束画圆形</source>
        <translation>Kết thúc vẽ hình tròn</translation>
    </message>
    <message>
        <source>结束手势区域</source>
        <translation>Kết thúc vùng cử chỉ</translation>
    </message>
    <message>
        <source>结束区域复制</source>
        <translation>Kết thúc sao chép vùng</translation>
    </message>
    <message>
        <source>模板文件保存失败：%1</source>
        <translation>Không lưu được tệp mẫu: %1</translation>
    </message>
    <message>
        <source>相机%1的区域参数保存失败，修改未生效！</source>
        <translation>Không lưu được tham số vùng của camera %1, thay đổi chưa có hiệu lực!</translation>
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
    <name>FeatureParamDlg</name>
    <message>
        <source>不检测此模密码保护</source>
        <translation>Mật khẩu khi bỏ qua chu kỳ</translation>
    </message>
    <message>
        <source>添加为模板密码保护</source>
        <translation>Mật khẩu khi thêm mẫu</translation>
    </message>
    <message>
        <source>停止检测密码保护</source>
        <translation>Mật khẩu khi dừng kiểm tra</translation>
    </message>
    <message>
        <source>参数设置错误，需要人脸
识别与密码至少选择一种</source>
        <translation>Cài đặt sai: chọn ít nhất một trong
khuôn mặt và mật khẩu</translation>
    </message>
</context>
<context>
    <name>IOSpecialFeaturesDialog</name>
    <message>
        <source>开始检测后忽略的周期数</source>
        <translation>Số chu kỳ bỏ qua sau khi bắt đầu kiểm tra</translation>
    </message>
    <message>
        <source>停止检测后达到触发次数后提示</source>
        <translation>Thông báo khi đạt số lần kích hoạt sau khi dừng kiểm tra</translation>
    </message>
    <message>
        <source>模腔检测OK达到次数后报警提示</source>
        <translation>Cảnh báo khi kiểm tra khuôn OK đạt số lần này</translation>
    </message>
    <message>
        <source>屏蔽顶针信号的周期数</source>
        <translation>Số chu kỳ che tín hiệu đẩy</translation>
    </message>
    <message>
        <source>成品NG时，开关安全门后直接跳过，并复检模腔</source>
        <translation>Sản phẩm NG: bỏ qua sau khi đóng mở cửa an toàn và kiểm tra lại khuôn</translation>
    </message>
    <message>
        <source>模腔NG时输出，并定时解除</source>
        <translation>Xuất tín hiệu khi khuôn NG, tự giải trừ sau một thời gian</translation>
    </message>
    <message>
        <source>先开安全门才能解除警报</source>
        <translation>Chỉ giải trừ cảnh báo sau khi mở cửa an toàn</translation>
    </message>
    <message>
        <source>不检测此模信号解除</source>
        <translation>Tín hiệu không kiểm tra khuôn này giải trừ cảnh báo</translation>
    </message>
    <message>
        <source>安全门开/关</source>
        <translation>Cửa an toàn mở/đóng</translation>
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
    <message>
        <source>生产计数无法保存！
计数继续在内存中进行，
请联系供应商。</source>
        <translation>Không thể lưu bộ đếm sản xuất!
Việc đếm vẫn tiếp tục trong bộ nhớ;
vui lòng liên hệ nhà cung cấp.</translation>
    </message>
</context>
<context>
    <name>ImageDiskNotices</name>
    <message>
        <source>存图磁盘已经插入</source>
        <translation>Đã cắm ổ đĩa lưu ảnh</translation>
    </message>
    <message>
        <source>警告：存图磁盘已拔出或是
接触不良，请确认！</source>
        <translation>Cảnh báo: ổ đĩa lưu ảnh đã bị rút ra hoặc
tiếp xúc kém, vui lòng kiểm tra!</translation>
    </message>
    <message>
        <source>存图磁盘已拔出或是接触不良</source>
        <translation>Ổ đĩa lưu ảnh đã bị rút ra hoặc tiếp xúc kém</translation>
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
<context>
    <name>InternalParamWidget</name>
    <message>
        <source>缺陷检测：灵敏度</source>
        <translation>Phát hiện lỗi: độ nhạy</translation>
    </message>
    <message>
        <source>默认值</source>
        <translation>Mặc định</translation>
    </message>
    <message>
        <source>最小值</source>
        <translation>Nhỏ nhất</translation>
    </message>
    <message>
        <source>最大值</source>
        <translation>Lớn nhất</translation>
    </message>
    <message>
        <source>缺陷检测：报警面积</source>
        <translation>Phát hiện lỗi: diện tích báo động</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Hủy</translation>
    </message>
    <message>
        <source>灵敏度设置出错，请重新设置</source>
        <translation>Độ nhạy cài đặt sai, vui lòng cài đặt lại</translation>
    </message>
    <message>
        <source>报警面积设置出错，请重新设置</source>
        <translation>Diện tích báo động cài đặt sai, vui lòng cài đặt lại</translation>
    </message>
</context>
<context>
    <name>LoginSelectDlg</name>
    <message>
        <source>请验证人脸或输入密码登录</source>
        <translation>Đăng nhập bằng khuôn mặt hoặc mật khẩu</translation>
    </message>
    <message>
        <source>人脸</source>
        <translation>Khuôn mặt</translation>
    </message>
    <message>
        <source>密码</source>
        <translation>Mật khẩu</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Thoát</translation>
    </message>
</context>
<context>
    <name>MaintenanceActions</name>
    <message>
        <source>不是可识别的更新包（.tar.gz、.tar.xz、.rar、.zip）：
%1</source>
        <translation>Không phải gói cập nhật hợp lệ (.tar.gz, .tar.xz, .rar, .zip):
%1</translation>
    </message>
    <message>
        <source>更新包复制失败，系统未重启，请检查U盘后重试！</source>
        <translation>Sao chép gói cập nhật thất bại, hệ thống chưa khởi động lại.
Hãy kiểm tra USB và thử lại!</translation>
    </message>
    <message>
        <source>更新包中的系统文件无效，未被采用：
%1</source>
        <translation>Tệp hệ thống trong gói cập nhật không hợp lệ, không được dùng:
%1</translation>
    </message>
    <message>
        <source>出厂参数包缺失或复制失败，系统未重启！</source>
        <translation>Thiếu gói cài đặt gốc hoặc sao chép thất bại,
hệ thống chưa khởi động lại!</translation>
    </message>
    <message>
        <source>系统时间设置失败，时间未修改！</source>
        <translation>Cài đặt thời gian hệ thống thất bại, thời gian không thay đổi!</translation>
    </message>
</context>
<context>
    <name>ManufacturerDialog</name>
    <message>
        <source>厂家参数</source>
        <translation>Thông số nhà sản xuất</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Hủy</translation>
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
    <name>ModifyAccountDlg</name>
    <message>
        <source>姓名</source>
        <translation>Họ tên</translation>
    </message>
</context>
<context>
    <name>NetworkDialogStyle</name>
    <message>
        <source>取消</source>
        <translation>Hủy</translation>
    </message>
</context>
<context>
    <name>NetworkManager</name>
    <message>
        <source>网卡设置脚本无法启动</source>
        <translation>Không thể khởi động script cài đặt card mạng</translation>
    </message>
    <message>
        <source>网卡设置脚本出错(退出码 %1)</source>
        <translation>Script cài đặt card mạng bị lỗi (mã thoát %1)</translation>
    </message>
    <message>
        <source>网卡设置脚本超时(%1 秒)已被终止，网卡信息未更新</source>
        <translation>Script cài đặt card mạng quá thời gian (%1 giây) nên đã bị dừng, thông tin card mạng chưa được cập nhật</translation>
    </message>
    <message>
        <source>无法找到网卡信息 请联系开发人员!!</source>
        <translation>Không tìm thấy thông tin card mạng, vui lòng liên hệ nhà phát triển!!</translation>
    </message>
    <message>
        <source>网卡文件写入失败: %1</source>
        <translation>Ghi tệp card mạng thất bại: %1</translation>
    </message>
</context>
<context>
    <name>NetworkSettingDialog</name>
    <message>
        <source>正在保存网卡设置…</source>
        <translation>Đang lưu cài đặt card mạng…</translation>
    </message>
</context>
<context>
    <name>Network_CardItem</name>
    <message>
        <source>优先启用</source>
        <translation>Ưu tiên</translation>
    </message>
</context>
<context>
    <name>Network_CardItem_SetDia</name>
    <message>
        <source>网卡设置</source>
        <translation>Cài đặt card mạng</translation>
    </message>
    <message>
        <source>wifi名称:</source>
        <translation>Tên wifi:</translation>
    </message>
    <message>
        <source>优先</source>
        <translation>Ưu tiên</translation>
    </message>
    <message>
        <source>IP 地址无效: %1</source>
        <translation>Địa chỉ IP không hợp lệ: %1</translation>
    </message>
    <message>
        <source>子网掩码无效: %1</source>
        <translation>Mặt nạ mạng không hợp lệ: %1</translation>
    </message>
    <message>
        <source>默认网关无效: %1</source>
        <translation>Cổng mặc định không hợp lệ: %1</translation>
    </message>
    <message>
        <source>DNS 无效: %1</source>
        <translation>DNS không hợp lệ: %1</translation>
    </message>
    <message>
        <source>wifi名称无效 (1 到 32 字节, 不含控制字符)</source>
        <translation>Tên wifi không hợp lệ (1 đến 32 byte, không có ký tự điều khiển)</translation>
    </message>
    <message>
        <source>wifi密码无效 (最多 64 个字符, 不含控制字符)</source>
        <translation>Mật khẩu wifi không hợp lệ (tối đa 64 ký tự, không có ký tự điều khiển)</translation>
    </message>
</context>
<context>
    <name>NewAccountDlg</name>
    <message>
        <source>账号</source>
        <translation>Tài khoản</translation>
    </message>
    <message>
        <source>请输入账号名称！</source>
        <translation>Nhập tên tài khoản!</translation>
    </message>
    <message>
        <source>账号不能为空，请输入</source>
        <translation>Tài khoản trống, hãy nhập</translation>
    </message>
    <message>
        <source>该账号已经存在，请重新输入</source>
        <translation>Tài khoản đã tồn tại,
hãy nhập tên khác</translation>
    </message>
    <message>
        <source>账号名称含有不允许的字符或过长，
请重新输入</source>
        <translation>Tên có ký tự không hợp lệ
hoặc quá dài, hãy nhập lại</translation>
    </message>
    <message>
        <source>该名称不能用作账号，请重新输入</source>
        <translation>Không thể dùng tên này làm tài khoản, vui lòng nhập lại</translation>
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
    <name>ParamGroupActions</name>
    <message>
        <source>参数组名称不可用：不能以“.”开头，不能含“/”或控制字符，
且不能超过255字节，请重新输入！</source>
        <translation>Không dùng được tên nhóm tham số này: không được bắt đầu bằng ".", chứa "/" hoặc ký tự điều khiển,
hoặc dài quá 255 byte. Vui lòng nhập tên khác!</translation>
    </message>
    <message>
        <source>参数组备份失败，原有参数组保持不变！</source>
        <translation>Sao lưu nhóm tham số thất bại, nhóm hiện có không thay đổi!</translation>
    </message>
    <message>
        <source>需要切换的工程不存在！</source>
        <translation>Dự án cần chuyển không tồn tại!</translation>
    </message>
    <message>
        <source>参数组还原不完整，设备将重启！</source>
        <translation>Khôi phục nhóm tham số không hoàn chỉnh, thiết bị sẽ khởi động lại!</translation>
    </message>
    <message>
        <source>参数组删除失败！</source>
        <translation>Xóa nhóm tham số thất bại!</translation>
    </message>
</context>
<context>
    <name>ParameterManager</name>
    <message>
        <source>出厂参数文件无法恢复，系统不会重启！
请联系供应商！</source>
        <translation>Không thể khôi phục tệp tham số gốc, hệ thống sẽ không khởi động lại!
Vui lòng liên hệ nhà cung cấp!</translation>
    </message>
</context>
<context>
    <name>PermissionSettingDlg</name>
    <message>
        <source>权限设置--%1</source>
        <translation>Phân quyền--%1</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Hủy</translation>
    </message>
</context>
<context>
    <name>PlatformLinkPage</name>
    <message>
        <source>无法启动ping程序</source>
        <translation>Không khởi động được chương trình ping</translation>
    </message>
    <message>
        <source>是否开启API接口功能</source>
        <translation>Có bật chức năng giao diện API không</translation>
    </message>
    <message>
        <source>联网设置保存失败：%1</source>
        <translation>Không lưu được cài đặt kết nối mạng: %1</translation>
    </message>
    <message>
        <source>无效的目标：请输入IPv4地址或主机名（字母、数字、“.”和“-”，不以“-”开头）</source>
        <translation>Đích không hợp lệ: hãy nhập địa chỉ IPv4 hoặc tên máy (chữ, số, "." và "-", không bắt đầu bằng "-")</translation>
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
    <message>
        <source>模块权限</source>
        <translation>Mô-đun</translation>
    </message>
    <message>
        <source>输入输出</source>
        <translation>Vào ra</translation>
    </message>
    <message>
        <source>高级参数</source>
        <translation>Nâng cao</translation>
    </message>
    <message>
        <source>新建账户</source>
        <translation>Tạo tài khoản</translation>
    </message>
    <message>
        <source>网络参数</source>
        <translation>Mạng</translation>
    </message>
    <message>
        <source>操作权限</source>
        <translation>Thao tác</translation>
    </message>
    <message>
        <source>添加为模板</source>
        <translation>Thêm làm mẫu</translation>
    </message>
    <message>
        <source>不检测此模</source>
        <translation>Bỏ qua chu kỳ</translation>
    </message>
    <message>
        <source>重新取样</source>
        <translation>Lấy mẫu lại</translation>
    </message>
    <message>
        <source>停止检测</source>
        <translation>Dừng kiểm tra</translation>
    </message>
    <message>
        <source>删除模板</source>
        <translation>Xóa mẫu</translation>
    </message>
    <message>
        <source>设置权限</source>
        <translation>Cài đặt</translation>
    </message>
    <message>
        <source>系统参数</source>
        <translation>Hệ thống</translation>
    </message>
    <message>
        <source>区域设置</source>
        <translation>Vùng</translation>
    </message>
    <message>
        <source>厂家权限</source>
        <translation>Nhà sản xuất</translation>
    </message>
    <message>
        <source>特殊功能</source>
        <translation>Đặc biệt</translation>
    </message>
</context>
<context>
    <name>RecordViewer</name>
    <message>
        <source>用户名</source>
        <translation>Tên người dùng</translation>
    </message>
</context>
<context>
    <name>ResStatisticsDatabase</name>
    <message>
        <source>生产统计文件已损坏，已另存备份，
今日统计重新开始。</source>
        <translation>Tệp thống kê sản xuất bị hỏng
và đã được cất riêng;
thống kê hôm nay bắt đầu lại.</translation>
    </message>
</context>
<context>
    <name>ResStatisticsParam</name>
    <message>
        <source>生产统计文件无法保存！
统计继续在内存中进行，
请联系供应商。</source>
        <translation>Không thể lưu tệp thống kê sản xuất!
Việc đếm vẫn tiếp tục trong bộ nhớ;
vui lòng liên hệ nhà cung cấp.</translation>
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
    <name>SaveImageSettingDailog</name>
    <message>
        <source>储存天数</source>
        <translation>Số ngày lưu</translation>
    </message>
    <message>
        <source>启用磁盘存储图片记录</source>
        <translation>Bật lưu bản ghi ảnh vào ổ đĩa</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>Xác nhận</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Hủy</translation>
    </message>
</context>
<context>
    <name>Shutdown</name>
    <message>
        <source>重启正在等待存储设备：
存储设备恢复写入后将再次尝试重启。</source>
        <translation>Khởi động lại đang chờ thiết bị lưu trữ:
sẽ thử lại khi thiết bị
ghi được trở lại.</translation>
    </message>
    <message>
        <source>关机正在等待存储设备：
存储设备恢复写入后将再次尝试关机。</source>
        <translation>Tắt nguồn đang chờ thiết bị lưu trữ:
sẽ thử lại khi thiết bị
ghi được trở lại.</translation>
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
    <name>SpecialFeaturesDialog</name>
    <message>
        <source>外触发并报警停机时，切换为实时图像</source>
        <translation>Khi kích hoạt ngoài và dừng do cảnh báo, chuyển sang ảnh trực tiếp</translation>
    </message>
    <message>
        <source>连续复制区域</source>
        <translation>Sao chép vùng liên tục</translation>
    </message>
    <message>
        <source>多边形起始点不连接</source>
        <translation>Không nối điểm đầu của đa giác</translation>
    </message>
    <message>
        <source>不显示NG数</source>
        <translation>Không hiển thị số NG</translation>
    </message>
    <message>
        <source>显示采集模式切换按钮</source>
        <translation>Hiển thị nút chuyển chế độ chụp</translation>
    </message>
    <message>
        <source>显示忽略报警点</source>
        <translation>Hiển thị bỏ qua điểm cảnh báo</translation>
    </message>
    <message>
        <source>相机单独取样</source>
        <translation>Lấy mẫu riêng từng camera</translation>
    </message>
    <message>
        <source>全部保存为测试图片</source>
        <translation>Lưu tất cả thành ảnh thử nghiệm</translation>
    </message>
    <message>
        <source>相机掉线优化</source>
        <translation>Tối ưu khi camera mất kết nối</translation>
    </message>
    <message>
        <source>不启用不检测此模</source>
        <translation>Tắt "không kiểm tra khuôn này"</translation>
    </message>
    <message>
        <source>不启用加为模板</source>
        <translation>Tắt "thêm làm mẫu"</translation>
    </message>
    <message>
        <source>不启用实时↔模板</source>
        <translation>Tắt trực tiếp ↔ mẫu</translation>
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
    <name>StatisticsWidget</name>
    <message>
        <source>到</source>
        <translation>đến</translation>
    </message>
    <message>
        <source>早班: 从</source>
        <translation>Ca sáng: từ</translation>
    </message>
    <message>
        <source>晚班: 从</source>
        <translation>Ca tối: từ</translation>
    </message>
    <message>
        <source>开始生产统计数据导出
导出进度可在主界面右下角查看</source>
        <translation>Đã bắt đầu xuất thống kê sản xuất.
Tiến độ hiển thị ở góc dưới bên phải màn hình chính.</translation>
    </message>
    <message>
        <source>生产统计数据导出失败，请检查U盘后重试！</source>
        <translation>Xuất thống kê thất bại, vui lòng kiểm tra USB rồi thử lại!</translation>
    </message>
</context>
<context>
    <name>StatisticsWiring</name>
    <message>
        <source>生产统计导出中%1%</source>
        <translation>Đang xuất thống kê %1%</translation>
    </message>
</context>
<context>
    <name>ValueParamDlg</name>
    <message>
        <source>参数设置</source>
        <translation>Thông số</translation>
    </message>
    <message>
        <source>自动登出</source>
        <translation>Tự đăng xuất</translation>
    </message>
    <message>
        <source>秒</source>
        <translation>giây</translation>
    </message>
</context>
<context>
    <name>VersionDownloadDialog</name>
    <message>
        <source>下载失败</source>
        <translation>Tải xuống thất bại</translation>
    </message>
    <message>
        <source>下载失败
版本包无法写入磁盘</source>
        <translation>Tải xuống thất bại
Không thể ghi gói phiên bản vào đĩa</translation>
    </message>
    <message>
        <source>下载失败
安装目录备份失败</source>
        <translation>Tải xuống thất bại
Sao lưu thư mục cài đặt thất bại</translation>
    </message>
    <message>
        <source>下载失败
服务器应答%1，不是版本包</source>
        <translation>Tải xuống thất bại
Máy chủ trả lời %1, không phải gói phiên bản</translation>
    </message>
    <message>
        <source>下载失败
版本包超过%1 MB上限</source>
        <translation>Tải xuống thất bại
Gói phiên bản vượt giới hạn %1 MB</translation>
    </message>
    <message>
        <source>下载失败
磁盘空间不足</source>
        <translation>Tải xuống thất bại
Không đủ dung lượng đĩa</translation>
    </message>
    <message>
        <source>下载失败
文件不是%1格式的版本包</source>
        <translation>Tải xuống thất bại
Tệp không phải gói phiên bản định dạng %1</translation>
    </message>
    <message>
        <source>下载失败
文件不完整</source>
        <translation>Tải xuống thất bại
Tệp không đầy đủ</translation>
    </message>
    <message>
        <source>下载失败
文件大小与列表不符</source>
        <translation>Tải xuống thất bại
Kích thước tệp không khớp với danh sách</translation>
    </message>
    <message>
        <source>下载失败
网络中断或超时</source>
        <translation>Tải xuống thất bại
Mạng bị gián đoạn hoặc quá thời gian</translation>
    </message>
    <message>
        <source>下载失败
备份无法保存</source>
        <translation>Tải xuống thất bại
Không thể lưu bản sao lưu</translation>
    </message>
    <message>
        <source>下载失败
服务器未给出文件大小，无法确认文件完整</source>
        <translation>Tải xuống thất bại
Máy chủ không cho biết kích thước tệp, không thể xác nhận tệp đầy đủ</translation>
    </message>
    <message>
        <source>已停止下载
旧版本包和备份未改动</source>
        <translation>Đã dừng tải xuống
Gói cũ và bản sao lưu không thay đổi</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Thoát</translation>
    </message>
    <message>
        <source>上一页</source>
        <translation>Trang trước</translation>
    </message>
    <message>
        <source>下一页</source>
        <translation>Trang sau</translation>
    </message>
    <message>
        <source>是否开始下载该版本?</source>
        <translation>Bắt đầu tải xuống phiên bản này?</translation>
    </message>
    <message>
        <source>下载中...</source>
        <translation>Đang tải xuống...</translation>
    </message>
    <message>
        <source>下载成功
重启后自动更新</source>
        <translation>Tải xuống thành công
Tự động cập nhật sau khi khởi động lại</translation>
    </message>
    <message>
        <source>版本库</source>
        <translation>Thư viện phiên bản</translation>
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
    <name>WizardParaWidget</name>
    <message>
        <source>选择投影数据文件目录</source>
        <translation>Chọn gói cập nhật</translation>
    </message>
    <message>
        <source>  取代</source>
        <translation>  Thay thế</translation>
    </message>
    <message>
        <source>  同步</source>
        <translation>  Đồng bộ</translation>
    </message>
    <message>
        <source>2D降噪</source>
        <translation>Giảm nhiễu 2D</translation>
    </message>
    <message>
        <source>3D降噪</source>
        <translation>Giảm nhiễu 3D</translation>
    </message>
    <message>
        <source>AI缺陷算法</source>
        <translation>Thuật toán lỗi AI</translation>
    </message>
    <message>
        <source>IO记录</source>
        <translation>Bản ghi IO</translation>
    </message>
    <message>
        <source>NG时警报声音不输出</source>
        <translation>Không phát âm báo khi NG</translation>
    </message>
    <message>
        <source>一键添加所有相机模板</source>
        <translation>Thêm mẫu mọi camera một lần</translation>
    </message>
    <message>
        <source>停止检测切断输出4</source>
        <translation>Ngắt đầu ra 4 khi dừng phát hiện</translation>
    </message>
    <message>
        <source>停止检测时禁止顶针</source>
        <translation>Cấm đẩy khi dừng phát hiện</translation>
    </message>
    <message>
        <source>厂家参数</source>
        <translation>Tham số NSX</translation>
    </message>
    <message>
        <source>参数保存失败！
修改只在本次运行有效，重启后丢失。</source>
        <translation>Không lưu được tham số!
Thay đổi chỉ có hiệu lực lần chạy này, mất khi khởi động lại.</translation>
    </message>
    <message>
        <source>可修改特殊参数</source>
        <translation>Cho sửa tham số đặc biệt</translation>
    </message>
    <message>
        <source>合模时切断顶针输出</source>
        <translation>Ngắt đầu ra đẩy khi đóng khuôn</translation>
    </message>
    <message>
        <source>四边形替代矩形</source>
        <translation>Tứ giác thay hình chữ nhật</translation>
    </message>
    <message>
        <source>图像放大缩小</source>
        <translation>Phóng to thu nhỏ ảnh</translation>
    </message>
    <message>
        <source>复检延时</source>
        <translation>Trễ kiểm tra lại</translation>
    </message>
    <message>
        <source>存图设置</source>
        <translation>Cài đặt lưu ảnh</translation>
    </message>
    <message>
        <source>安全门触发模腔检测</source>
        <translation>Cửa an toàn kích hoạt kiểm khuôn</translation>
    </message>
    <message>
        <source>对比度</source>
        <translation>Độ tương phản</translation>
    </message>
    <message>
        <source>干扰屏蔽</source>
        <translation>Chống nhiễu</translation>
    </message>
    <message>
        <source>忽略面积</source>
        <translation>Diện tích bỏ qua</translation>
    </message>
    <message>
        <source>成品检测NG时不输出顶针，报警不停机</source>
        <translation>SP NG: không đẩy, báo động không dừng</translation>
    </message>
    <message>
        <source>成品模板为NG图</source>
        <translation>Mẫu sản phẩm là ảnh NG</translation>
    </message>
    <message>
        <source>成品模腔OK和NG时各输出脉冲</source>
        <translation>Xung khi SP và khuôn OK và NG</translation>
    </message>
    <message>
        <source>检测信号分离</source>
        <translation>Tách tín hiệu phát hiện</translation>
    </message>
    <message>
        <source>模腔模板为NG图</source>
        <translation>Mẫu khuôn là ảnh NG</translation>
    </message>
    <message>
        <source>此设备不支持AI算法功能，
如有需求，请联系公司进行升级！</source>
        <translation>Thiết bị không hỗ trợ thuật toán AI,
vui lòng liên hệ nhà cung cấp để nâng cấp!</translation>
    </message>
    <message>
        <source>温度检测算法</source>
        <translation>Thuật toán nhiệt độ</translation>
    </message>
    <message>
        <source>温度范围</source>
        <translation>Dải nhiệt độ</translation>
    </message>
    <message>
        <source>白平衡</source>
        <translation>Cân bằng trắng</translation>
    </message>
    <message>
        <source>结果统计</source>
        <translation>Thống kê kết quả</translation>
    </message>
    <message>
        <source>缺陷检测边缘忽略</source>
        <translation>Bỏ qua cạnh khi phát hiện lỗi</translation>
    </message>
    <message>
        <source>缺陷算法默认值</source>
        <translation>Mặc định lỗi</translation>
    </message>
    <message>
        <source>记录内容</source>
        <translation>Nội dung ghi</translation>
    </message>
    <message>
        <source>距离</source>
        <translation>Khoảng cách</translation>
    </message>
    <message>
        <source>输入信号复位重检</source>
        <translation>Kiểm lại khi đặt lại đầu vào</translation>
    </message>
    <message>
        <source>运行记录</source>
        <translation>Bản ghi vận hành</translation>
    </message>
    <message>
        <source>连续画区域</source>
        <translation>Vẽ vùng liên tục</translation>
    </message>
    <message>
        <source>连续采集定时检测</source>
        <translation>Phát hiện định giờ khi chụp liên tục</translation>
    </message>
    <message>
        <source>重检延时</source>
        <translation>Trễ kiểm lại</translation>
    </message>
    <message>
        <source>锐化</source>
        <translation>Độ sắc nét</translation>
    </message>
    <message>
        <source>颜色斑点算法</source>
        <translation>Thuật toán đốm màu</translation>
    </message>
    <message>
        <source>饱和度</source>
        <translation>Độ bão hòa</translation>
    </message>
    <message>
        <source>网络异常无法访问</source>
        <translation>Lỗi mạng, không thể truy cập</translation>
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
</TS>
